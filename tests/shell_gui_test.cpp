// The shell's windows on the offscreen platform: scripted answers to every box, real
// task-list files, and a stand-in engine program where a run must really start.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSet>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "InstallFixture.h"
#include "QtPrint.h"
#include "TempTree.h"
#include "common/Dialogs.h"
#include "common/MyLanguage.h"
#include "shell/EngineInvocation.h"
#include "shell/ShellForm_Edit.h"
#include "shell/ShellForm_Main.h"
#include "shell/TaskList.h"

using namespace dublora;
using testutil::TempTree;
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

// Converts with UTF-8 decoding, so paths and texts with Cyrillic letters reach the widgets as the
// same characters the test wrote.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// A caption as shown, without the "&" that marks its Alt letter.
QString Shown(QString caption) { return caption.remove('&'); }

// Reads the distribution folder from the environment. When it is unset, the expectation fails but
// a path ("/" plus the name) is still returned, so the caller fails on its own checks instead of
// on a null pointer. For example, with DUBLORA_DIST_DIR=/d, "Languages/english" gives
// "/d/Languages/english".
std::string DistFile(const std::string& name) {
  const char* dist = std::getenv("DUBLORA_DIST_DIR");
  EXPECT_NE(dist, nullptr);
  return std::string(dist ? dist : "") + "/" + name;
}

// Scripted answers, plus what the window showed at the moment a box came up and
// where the file pickers started.
class ShellDialogs : public ScriptedDialogs {
 public:
  // The hook runs before the scripted answer is taken, so a test sees the window as it stood when
  // the box came up. RunAllWithTheEngineMissing uses it to read the status bar at each box.
  int Message(QWidget* owner, const QString& caption, const QString& text, DialogIcon icon,
              DialogButtons buttons) override {
    if (onMessage) onMessage();
    return ScriptedDialogs::Message(owner, caption, text, icon, buttons);
  }
  // The start folder is recorded first because path is both input and output: the scripted picker
  // overwrites it with the chosen file. Tests check the starting folder, the filter and the suffix
  // the caller asked the picker to add.
  bool PickFile(QWidget* owner, bool save, const QString& title, const QString& filter, QString& path,
                const QString& defaultSuffix) override {
    pickStarts << path;
    pickFilters << filter;
    pickSuffixes << defaultSuffix;
    return ScriptedDialogs::PickFile(owner, save, title, filter, path, defaultSuffix);
  }
  // One entry per picker call, in call order, in step with pickStarts and pickFilters.
  QStringList pickSuffixes;
  // The text of every message box shown so far, in order. Tests compare whole sequences, so an
  // extra or missing box fails as surely as a wrong text.
  QStringList Texts() const {
    QStringList texts;
    for (const ShownDialog& d : shown) texts << d.text;
    return texts;
  }
  // Empty unless a test sets it; Message calls it only when set.
  std::function<void()> onMessage;
  // PickFile appends to both lists on every call, so they keep the same length as pickSuffixes.
  QStringList pickStarts, pickFilters;
};

// Runs `act` once `dialog` is up (inside its modal loop); `act` has to close it.
void WhenShown(QDialog* dialog, std::function<void()> act) {
  // The timer is owned by the dialog, so it goes away with it. With a zero interval it fires on
  // every pass of whatever event loop runs next, normally the modal loop the command starts. This
  // is why WhenShown is armed before the command, not after.
  auto* poll = new QTimer(dialog);
  poll->setInterval(0);
  // Until the dialog is visible, each tick returns at once. A dialog that never opens leaves the
  // timer polling, which lets tests prove that a command opened nothing.
  QObject::connect(poll, &QTimer::timeout, dialog, [dialog, poll, act] {
    if (!dialog->isVisible()) return;
    // Stopping and scheduling deletion before act keeps the action to a single run, even when act
    // itself spins an event loop through a message box or an engine run.
    poll->stop();
    poll->deleteLater();
    act();
    // A dialog left open would keep its modal loop, and so the test, waiting for ever. Rejecting
    // it ends exec, so the failure is reported instead of a hang.
    if (dialog->isVisible()) {
      ADD_FAILURE() << "the dialog was left open";
      dialog->reject();
    }
  });
  poll->start();
}

// Every other field keeps DefaultTask's values, so two tasks built here differ only in comment,
// source and destination.
TTaskRec Task(const std::string& comment, const std::string& source = "/src", const std::string& dest = "/dst") {
  TTaskRec task = DefaultTask();
  SetText(task.Comment, comment);
  SetText(task.Source, source);
  SetText(task.Dest, dest);
  return task;
}

class ShellWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    // Closing a window here must not end anything: there is no event loop to end.
    QApplication::setQuitOnLastWindowClosed(false);
    // The scripted dialogs are installed before the window is built, because the window may show a
    // box from its constructor (StartedWithAMissingList relies on it).
    dialogs = std::make_shared<ShellDialogs>();
    SetUiDialogs(dialogs);
    // An empty language file name keeps the built-in strings. This is why the first test sees
    // Russian column headers and bare keys such as "DeleteTask" as box texts.
    LangSetFile("");
    // exeDir ends in "/" so file names can be appended directly, as in exeDir + "dublora.log". Run
    // strips the slash again to match what pwd prints.
    exeDir = t.dir("install") + "/";
    Restart();
  }
  void TearDown() override {
    // The window is destroyed before the dialogs are uninstalled, so anything shown during its
    // destruction still meets the script. The language is reset so the next test starts from the
    // built-in strings.
    form.reset();
    SetUiDialogs(nullptr);
    LangSetFile("");
  }

  // The old window is destroyed before the new one is built, so one TShellForm exists at a time.
  // args plays the command line: a list named there is loaded, or refused with a box, during
  // construction.
  void Restart(std::vector<std::string> args = {}) {
    form.reset();
    form = std::make_unique<TShellForm>(exeDir, std::move(args));
  }

  // A list the window has just loaded: unmodified, nothing selected.
  void Load(std::initializer_list<TTaskRec> tasks) {
    // Setting the count to zero drops the rows without clearing the records behind them; AddTask
    // then fills slots from 0 onward.
    form->List.TaskCount = 0;
    for (const TTaskRec& task : tasks) form->List.AddTask(task);
    // Cleared so the window looks as it does right after opening a file. RefreshTaskView rebuilds
    // the rows with no row selected, as the first test shows.
    form->ListModified = false;
    form->RefreshTaskView();
  }

  // Opens the editor through `command`; `act` works on it and closes it.
  void Edit(const std::function<void()>& command, const std::function<void(TShellFormEdit&)>& act) {
    // The editor object exists before the command runs. WhenShown must be armed first, because the
    // command returns only after the modal editor closes.
    TShellFormEdit* editor = form->Editor();
    WhenShown(editor, [editor, act] { act(*editor); });
    command();
  }

  // An engine that records its working folder and arguments, one run after another,
  // then runs `then` (how it ends).
  void StandInEngine(const std::string& then = "") {
    // For each run, the script appends its working folder, each argument on its own line, and a
    // "--" line to runs.txt beside itself. It then runs `then`, whose exit status becomes the
    // run's exit code. owner_all makes the script executable.
    std::string engine = t.file("install/dublora",
                                "#!/bin/sh\n"
                                "{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; echo --; }"
                                " >> \"$(dirname \"$0\")/runs.txt\"\n" + then + "\n");
    fs::permissions(engine, fs::perms::owner_all);
  }

  // The engine's log without stamps: here only what the shell wrote.
  Lines Log() const { return testutil::LogLines(exeDir + "dublora.log"); }

  // Each run: the working folder, then the arguments.
  std::vector<std::vector<std::string>> Runs() const {
    // Starts with one empty run; each "--" closes the current run by opening the next, and the
    // final pop drops the empty one the last "--" opened. Example: "d\nSYNC\n--\n" gives
    // [[d,SYNC],[]], then [[d,SYNC]]. A missing file gives [[]], then no runs at all.
    std::vector<std::vector<std::string>> runs(1);
    std::ifstream in(exeDir + "runs.txt");
    for (std::string line; std::getline(in, line);) {
      if (line == "--")
        runs.emplace_back();
      else
        runs.back().push_back(line);
    }
    runs.pop_back();
    return runs;
  }

  std::vector<std::string> Run(const TTaskRec& task) const {
    // The first entry is the working folder the engine started in: the install folder without its
    // trailing slash, as pwd prints it. The rest is the argument list the shell builds for the
    // task.
    std::vector<std::string> run{exeDir.substr(0, exeDir.size() - 1)};
    for (const std::string& a : MakeEngineArgs(task)) run.push_back(a);
    return run;
  }

  // One text per top-level row, top to bottom, so a comparison checks both the rows' contents and
  // their order.
  QStringList Column(int column) const {
    QStringList texts;
    for (int i = 0; i < form->lvItems->topLevelItemCount(); ++i) texts << form->lvItems->topLevelItem(i)->text(column);
    return texts;
  }

  // A fresh temporary tree per test; its "install" folder serves as the window's program folder.
  TempTree t;
  std::string exeDir;
  // Shared with the dialog layer through SetUiDialogs. Tests load it with answers, files and
  // folders, and read back what was shown.
  std::shared_ptr<ShellDialogs> dialogs;
  std::unique_ptr<TShellForm> form;
};

}  // namespace

// ---------------------------------------------------------------------------
// The main window

TEST_F(ShellWindows, StartsEmptyWithOnlyTheListCommandsEnabled) {
  EXPECT_EQ(form->windowTitle(), "Dublora Shell");
  EXPECT_EQ(form->List.TaskCount, 0);
  EXPECT_EQ(form->ListFileName, "Untitled");
  EXPECT_FALSE(form->ListModified);
  EXPECT_EQ(form->lvItems->topLevelItemCount(), 0);
  QStringList headers;
  for (int c = 0; c < form->lvItems->columnCount(); ++c) headers << form->lvItems->headerItem()->text(c);
  // With no language file, the headers are the built-in Russian ones; TranslatedByControlNames
  // checks the English set.
  EXPECT_EQ(headers, (QStringList{"Комментарий", "Источник", "Приемник", "Параметры"}));
  EXPECT_FALSE(form->cbNewLog->isChecked());
  EXPECT_TRUE(form->StatusBar1->currentMessage().isEmpty());
  // Stop is enabled only while a run is in progress, so a new window starts with it disabled.
  EXPECT_FALSE(form->bCancel->isEnabled());

  // Every face of a command follows it: button, tool button, menu items.
  struct Face {
    // The object name of a button, tool button, action or other control, and whether it should be
    // enabled in an empty list.
    const char* name;
    bool enabled;
  } faces[] = {
      {"aAdd", true},        {"bNewItem", true},      {"nAdd", true},        {"aNewList", true},
      {"tbNew", true},       {"nNew", true},          {"aOpenList", true},   {"tbOpen", true},
      {"nOpen", true},       {"nExit", true},         {"bExit", true},       {"nHelpOpen", true},
      {"nAbout", true},      {"aSaveList", false},    {"tbSave", false},     {"nSave", false},
      {"aEdit", false},      {"bEditItem", false},    {"nChange", false},    {"aDel", false},
      {"bDelItem", false},   {"nDelete", false},      {"aDub", false},       {"bCopyItem", false},
      {"nDuplicate", false}, {"aExecute", false},     {"bStartItem", false}, {"nExecute", false},
      {"aPreview", false},   {"tbPreview", false},    {"nPreview", false},
      {"aExecuteAll", false}, {"bStartAll", false},   {"tbExecuteAll", false}, {"nExecuteAll", false},
      {"UpDown", false},
  };
  // Finds each face by object name among the window's children. A missing name is a failure and
  // reads as disabled, so a renamed control fails loudly here.
  auto enabled = [this](const char* name) {
    QObject* o = form->findChild<QObject*>(name);
    if (!o) ADD_FAILURE() << "no control " << name;
    if (auto* w = qobject_cast<QWidget*>(o)) return w->isEnabled();
    if (auto* a = qobject_cast<QAction*>(o)) return a->isEnabled();
    return false;
  };
  // With no tasks, only commands that create, open, leave or explain a list are enabled.
  for (const Face& f : faces) EXPECT_EQ(enabled(f.name), f.enabled) << f.name;

  // One loaded task enables every face, including the row commands, even with nothing selected.
  // Those commands then check the selection themselves, as the end of AddDuplicateAndDelete shows.
  Load({Task("one")});
  for (const Face& f : faces) EXPECT_TRUE(enabled(f.name)) << f.name;
  EXPECT_EQ(form->SelectedRow(), -1) << "a rebuilt view has no selection";
}

TEST_F(ShellWindows, AddDuplicateAndDelete) {
  Edit([&] { form->aAdd->trigger(); }, [](TShellFormEdit& e) {
    e.eComment->setText("one");
    e.eSrcPath->setText("/a");
    e.eDestPath->setText("/b");
    // The blanks around the exclusion mask are dropped, so the parameters column shows "-x.tmp;
    // .avi". The default "*.*" file mask adds no "-m" part.
    e.eExcludeMask->setText(" .tmp; .avi ");
    e.bOK->click();
  });
  ASSERT_EQ(form->List.TaskCount, 1);
  EXPECT_TRUE(form->ListModified);
  EXPECT_EQ(form->lvItems->topLevelItem(0)->text(0), "one");
  EXPECT_EQ(form->lvItems->topLevelItem(0)->text(1), "/a");
  EXPECT_EQ(form->lvItems->topLevelItem(0)->text(2), "/b");
  EXPECT_EQ(form->lvItems->topLevelItem(0)->text(3), "-p0 -Fsdhcr -x.tmp; .avi");

  form->SelectRow(0);
  // Duplicate opens the editor filled from the selected task, so the copy differs only in the
  // comment typed here.
  Edit([&] { form->bCopyItem->click(); }, [](TShellFormEdit& e) {
    EXPECT_EQ(e.eSrcPath->text(), "/a") << "the copy starts from the selected task";
    e.eComment->setText("two");
    e.bOK->click();
  });
  EXPECT_EQ(Column(0), (QStringList{"one", "two"}));
  EXPECT_EQ(Column(1), (QStringList{"/a", "/a"}));

  form->SelectRow(0);
  Edit([&] { form->aDub->trigger(); }, [](TShellFormEdit& e) { e.bCancel->click(); });
  EXPECT_EQ(form->List.TaskCount, 2) << "a cancelled duplicate adds nothing";

  // Cleared so the declined delete below can be shown not to mark the list.
  form->ListModified = false;
  form->SelectRow(0);
  // Answers are taken in order: Cancel for aDel, then OK for nDelete. Both commands ask the same
  // OK/Cancel question.
  dialogs->answers = {idCancel, idOK};
  form->aDel->trigger();
  EXPECT_EQ(Column(0), (QStringList{"one", "two"}));
  EXPECT_FALSE(form->ListModified);
  form->SelectRow(0);
  form->nDelete->trigger();
  EXPECT_EQ(Column(0), (QStringList{"two"}));
  EXPECT_TRUE(form->ListModified);
  ASSERT_EQ(dialogs->shown.size(), 2u);
  EXPECT_EQ(dialogs->shown[0].text, "DeleteTask");
  EXPECT_EQ(dialogs->shown[0].buttons, DialogButtons::OKCancel);

  // Without a selected row the row commands do nothing.
  bool opened = false;
  // Armed with no modal loop to come: if any row command opened the editor, the timer would see it
  // and set opened.
  WhenShown(form->Editor(), [&] {
    opened = true;
    form->Editor()->reject();
  });
  form->aEdit->trigger();
  form->aDub->trigger();
  form->aDel->trigger();
  EXPECT_FALSE(opened);
  EXPECT_EQ(dialogs->shown.size(), 2u);
}

TEST_F(ShellWindows, EditSetsModifiedOnlyForARealChange) {
  struct Case {
    const char* name;
    std::function<void(TShellFormEdit&)> act;
    bool changed;
  } cases[] = {
      {"nothing touched", [](TShellFormEdit&) {}, false},
      {"typed and undone",
       [](TShellFormEdit& e) {
         // A key typed and taken back leaves the text as loaded, yet it counts as a change: the
         // editor marks any edit of a control and does not compare values.
         QTest::keyClicks(e.eExcludeMask, "x");
         QTest::keyClick(e.eExcludeMask, Qt::Key_Backspace);
       },
       true},
      {"only the exclusion list", [](TShellFormEdit& e) { e.eExcludeMask->setText(".bak"); }, true},
      {"only minimised", [](TShellFormEdit& e) { e.cbMinimized->click(); }, true},
      {"only low priority", [](TShellFormEdit& e) { e.cbLowPriority->click(); }, true},
      {"a box ticked and cleared again",
       [](TShellFormEdit& e) {
         e.cbNoBeep->click();
         e.cbNoBeep->click();
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reloading per case resets ListModified to false and leaves one unselected row, so every case
    // starts from the same state.
    Load({Task("one")});
    form->SelectRow(0);
    Edit([&] { form->aEdit->trigger(); }, [&](TShellFormEdit& e) {
      EXPECT_FALSE(e.TaskChanged) << "filling the controls does not count";
      c.act(e);
      e.bOK->click();
    });
    // TaskChanged can still be read after the editor closes, and in every case it matches
    // ListModified: the list is marked only by an OK that follows a change.
    EXPECT_EQ(form->Editor()->TaskChanged, c.changed);
    EXPECT_EQ(form->ListModified, c.changed);
  }

  // A list already modified stays so after an edit without a change.
  Edit([&] { form->aAdd->trigger(); }, [](TShellFormEdit& e) {
    e.eSrcPath->setText("/x");
    e.eDestPath->setText("/y");
    e.bOK->click();
  });
  // The freshly added task leaves the list modified; an edit without a change must not clear that.
  ASSERT_TRUE(form->ListModified);
  form->SelectRow(0);
  Edit([&] { form->aEdit->trigger(); }, [](TShellFormEdit& e) { e.bOK->click(); });
  EXPECT_TRUE(form->ListModified);
}

TEST_F(ShellWindows, MovesSelectTheMovedRow) {
  struct Case {
    const char* name;
    int row;
    bool up;
    QStringList order;
    int selected;
    bool modified;
  } cases[] = {
      {"first up", 0, true, {"A", "B", "C"}, 0, false},
      {"last down", 2, false, {"A", "B", "C"}, 2, false},
      {"middle up", 1, true, {"B", "A", "C"}, 0, true},
      {"middle down", 1, false, {"A", "C", "B"}, 2, true},
      {"first down", 0, false, {"B", "A", "C"}, 1, true},
  };
  // Moving past either end does nothing: the selection stays and the list is not marked. Any real
  // move selects the task's new row. For example, "first down" turns A,B,C into B,A,C with row 1
  // selected.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load({Task("A"), Task("B"), Task("C")});
    form->SelectRow(c.row);
    (c.up ? form->UpDownUp : form->UpDownDown)->click();
    EXPECT_EQ(Column(0), c.order);
    EXPECT_EQ(form->SelectedRow(), c.selected);
    EXPECT_EQ(form->ListModified, c.modified);
  }
}

TEST_F(ShellWindows, ThousandFirstTaskIsRefused) {
  Load({});
  // Raising the count directly makes the list one short of full without building the records; the
  // slots under the count keep whatever bytes they hold.
  form->List.TaskCount = MaxTasks - 1;
  form->RefreshTaskView();
  Edit([&] { form->aAdd->trigger(); }, [](TShellFormEdit& e) {
    e.eSrcPath->setText("/s");
    e.eDestPath->setText("/d");
    e.bOK->click();
  });
  ASSERT_EQ(form->List.TaskCount, MaxTasks) << "the thousandth task still fits";

  bool opened = false;
  WhenShown(form->Editor(), [&] {
    opened = true;
    form->Editor()->reject();
  });
  // With the list full, Add and Duplicate both refuse before the editor opens, each with an
  // OK-only TaskListFull box, and the count stays at MaxTasks.
  form->aAdd->trigger();
  form->SelectRow(0);
  form->aDub->trigger();
  EXPECT_FALSE(opened);
  EXPECT_EQ(form->List.TaskCount, MaxTasks);
  EXPECT_EQ(dialogs->Texts(), (QStringList{"TaskListFull", "TaskListFull"}));
  EXPECT_EQ(dialogs->shown[0].buttons, DialogButtons::OK);
}

TEST_F(ShellWindows, NewListKeepsSaveEnabledAndSavesFiveBytes) {
  Load({Task("one"), Task("two")});
  // No to the clear-list question keeps the tasks and leaves the list unmodified.
  dialogs->answers = {idNo};
  form->nNew->trigger();
  EXPECT_EQ(form->List.TaskCount, 2) << "No keeps the list";
  EXPECT_FALSE(form->ListModified);

  dialogs->answers = {idYes};
  // Yes empties the list and marks it modified, so an empty list can be saved straight away.
  form->tbNew->click();
  EXPECT_EQ(form->List.TaskCount, 0);
  EXPECT_EQ(form->lvItems->topLevelItemCount(), 0);
  EXPECT_TRUE(form->ListModified);
  EXPECT_EQ(form->windowTitle(), "DubloraShell v0.62 (Untitled)");
  EXPECT_TRUE(form->tbSave->isEnabled()) << "the commands are not recomputed";

  form->cbNewLog->setChecked(true);
  // The scripted picker returns a name without an extension; the file is written as "empty.task"
  // because the window passes "task" as the picker's default suffix.
  dialogs->files = {Q(t.path("empty"))};
  form->tbSave->click();
  // An empty list with the new-log box ticked is five bytes: four zero bytes, then 1. The new-log
  // flag is the last byte of the file (TheLogBoxIsAChangeOfTheList reads it there).
  EXPECT_EQ(TempTree::read(t.path("empty.task")), std::string("\0\0\0\0\1", 5)) << "extension added";
  EXPECT_FALSE(form->ListModified);
  EXPECT_EQ(form->ListFileName, t.path("empty.task"));
  EXPECT_EQ(form->windowTitle(), "DubloraShell v0.62 (empty.task)");
  // The save picker starts in the install folder.
  EXPECT_EQ(dialogs->pickStarts, QStringList{Q(exeDir)});
  EXPECT_EQ(dialogs->pickFilters, QStringList{"List files (*.task)"});
  EXPECT_EQ(dialogs->pickSuffixes, QStringList{"task"}) << "the picker itself adds the extension";
}

TEST_F(ShellWindows, OpenAndSaveFailuresChangeNothing) {
  TTaskList night;
  night.AddTask(Task("first", "/a", "/b"));
  night.AddTask(Task("second", "/c", "/d"));
  night.NewLog = true;
  const std::string nightPath = t.dir("lists") + "/night.task";
  ASSERT_TRUE(night.SaveTaskList(nightPath));

  form->ListModified = true;
  // The files answers are used one per picker call; the empty one stands for a cancelled picker.
  dialogs->files = {"", Q(nightPath)};
  form->aOpenList->trigger();
  EXPECT_TRUE(form->ListModified) << "a cancelled dialog changes nothing";
  form->aOpenList->trigger();
  EXPECT_EQ(form->windowTitle(), "DubloraShell v0.62 (night.task)");
  EXPECT_EQ(Column(0), (QStringList{"first", "second"}));
  // Opening sets the new-log box from the file's flag without counting as a change.
  EXPECT_TRUE(form->cbNewLog->isChecked());
  EXPECT_FALSE(form->ListModified);
  EXPECT_EQ(form->ListFileName, nightPath);
  // The second picker again starts in the install folder, not in the "lists" folder the first list
  // came from.
  EXPECT_EQ(dialogs->pickStarts, (QStringList{Q(exeDir), Q(exeDir)}));

  // A file that cannot be read, then one that cannot be written: the message, and
  // the list keeps its name, its rows and its unsaved state.
  form->ListModified = true;
  // Three bytes are not a task list, so opening this file fails. The folder given for the save
  // does not exist, so writing fails.
  const std::string broken = t.file("lists/broken.task", "xyz");
  const std::string unwritable = t.path("no/such/folder/list.task");
  dialogs->files = {Q(broken), Q(unwritable)};
  form->aOpenList->trigger();
  // Save asks for a file name through the picker even though a list file is open; the script
  // supplies the unwritable path.
  form->aSaveList->trigger();
  // Each failure shows one OK box naming the file, and nothing else about the list changes.
  EXPECT_EQ(dialogs->Texts(), (QStringList{Q("Error reading file \"" + broken + "\""),
                                           Q("Error writing file \"" + unwritable + "\"")}));
  EXPECT_EQ(dialogs->shown[0].buttons, DialogButtons::OK);
  EXPECT_EQ(form->windowTitle(), "DubloraShell v0.62 (night.task)");
  EXPECT_EQ(form->ListFileName, nightPath);
  EXPECT_EQ(Column(0), (QStringList{"first", "second"}));
  EXPECT_TRUE(form->ListModified);
}

TEST_F(ShellWindows, ClosingWithUnsavedChanges) {
  // Shown so that close() goes through the window's close question.
  form->show();
  Load({Task("one")});
  form->ListModified = true;

  dialogs->answers = {idYes};
  dialogs->files = {""};
  // Yes leads to the save picker; since it is cancelled, nothing is saved, the close is refused
  // and the list stays modified.
  EXPECT_FALSE(form->close()) << "Yes, then the save dialog cancelled";
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(form->ListModified);
  ASSERT_EQ(dialogs->shown.size(), 1u);
  EXPECT_EQ(dialogs->shown[0].text, "TaskChangedAskSave");
  EXPECT_EQ(dialogs->shown[0].buttons, DialogButtons::YesNoCancel);

  dialogs->answers = {idCancel};
  EXPECT_FALSE(form->close());
  EXPECT_TRUE(form->isVisible());

  dialogs->answers = {idYes};
  dialogs->files = {Q(t.path("kept.task"))};
  form->bExit->click();
  EXPECT_TRUE(form->isVisible()) << "saved, and the window stays for a second decision";
  EXPECT_FALSE(form->ListModified);
  // One task saves as 1029 bytes, against five bytes for the empty list in
  // NewListKeepsSaveEnabledAndSavesFiveBytes.
  EXPECT_EQ(fs::file_size(t.path("kept.task")), 1029u);
  const size_t asked = dialogs->shown.size();
  form->nExit->trigger();
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(dialogs->shown.size(), asked) << "a saved list closes without the question";

  form->show();
  form->ListModified = true;
  // No closes without saving and without further boxes.
  dialogs->answers = {idNo};
  EXPECT_TRUE(form->close());
  EXPECT_FALSE(form->isVisible());
}

// ---------------------------------------------------------------------------
// Running tasks

TEST_F(ShellWindows, RunOneTaskAfterTheQuestion) {
  // The recording engine exits 0 for every run.
  StandInEngine();
  Load({Task("one", "/a", "/b"), Task("two", "/c d", "/e")});
  form->SelectRow(1);
  // Cancel declines the first run question; OK accepts the second.
  dialogs->answers = {idCancel, idOK};
  form->aExecute->trigger();
  EXPECT_TRUE(Runs().empty()) << "declined";
  form->bStartItem->click();
  ASSERT_EQ(Runs().size(), 1u);
  // The engine ran in the install folder with exactly the arguments MakeEngineArgs gives for row
  // 1. The space in "/c d" stays inside one argument.
  EXPECT_EQ(Runs()[0], Run(form->List.Tasks[1]));
  // The question shows the task's command line under its key text, joined by CR LF.
  EXPECT_EQ(dialogs->shown[0].text, Q("DoSyncAsk\r\n" + MakeCommandLine(form->List.Tasks[1])));
  EXPECT_EQ(dialogs->shown[0].buttons, DialogButtons::OKCancel);

  // With the engine gone, the question is still asked, and for a single task no error box follows
  // it.
  fs::remove(exeDir + "dublora");
  dialogs->answers = {idOK};
  form->aExecute->trigger();
  EXPECT_EQ(dialogs->shown.size(), 3u) << "a missing engine shows nothing for a single task";
}

TEST_F(ShellWindows, PreviewRunsTheSelectedTaskWithNAndLogsItAsAPreview) {
  // The engine ends with the code its task's comment names.
  StandInEngine("exit \"${2#-cexit}\"");
  // Each comment sets the exit code: the second argument is "-c" plus the comment, so
  // "${2#-cexit}" strips "-cexit" from "-cexit1" and leaves 1.
  Load({Task("exit0", "/a", "/b"), Task("exit1", "/c d", "/e")});
  // Nothing is selected after Load, so Preview asks nothing and runs nothing.
  form->aPreview->trigger();
  EXPECT_TRUE(dialogs->shown.empty()) << "no selected task, nothing to preview";

  form->SelectRow(1);
  // Cancel for the first preview of row 1, OK for the tool-button preview of row 1, and OK for the
  // menu preview of row 0.
  dialogs->answers = {idCancel, idOK, idOK};
  form->aPreview->trigger();
  EXPECT_TRUE(Runs().empty()) << "declined";
  // A declined preview writes no task line to the log.
  EXPECT_TRUE(Log().empty()) << "a declined preview logs nothing";
  form->tbPreview->click();
  form->SelectRow(0);
  form->nPreview->trigger();

  const std::string dir = exeDir.substr(0, exeDir.size() - 1);
  // A preview passes the same arguments as a run, with "n" added to the flag letters ("-Fsdhcrn").
  // The runs appear in the order the previews were asked, row 1 first.
  EXPECT_EQ(Runs(), (std::vector<std::vector<std::string>>{
                        {dir, "SYNC", "-cexit1", "-s/c d", "-d/e", "-m*.*", "-p0", "-Fsdhcrn"},
                        {dir, "SYNC", "-cexit0", "-s/a", "-d/b", "-m*.*", "-p0", "-Fsdhcrn"}}));
  const QString second = Q(std::string("DoPreviewAsk\r\n") + R"(SYNC -c"exit1" -s"/c d" -d"/e" -m*.* -p0 -Fsdhcrn)");
  const QString first = Q(std::string("DoPreviewAsk\r\n") + R"(SYNC -c"exit0" -s"/a" -d"/b" -m*.* -p0 -Fsdhcrn)");
  EXPECT_EQ(dialogs->Texts(), (QStringList{second, second, first})) << "the question shows the command started";
  EXPECT_EQ(dialogs->shown[0].buttons, DialogButtons::OKCancel);
  // The shell logs each preview by task number and comment, adding the exit code when it is not 0.
  EXPECT_EQ(Log(), (Lines{"Task 2 (exit1): preview failed, exit code 1", "Task 1 (exit0): preview completed"}));

  // Show log opens what the previews wrote; a double click on a task still edits it.
  form->tbShowLog->click();
  // opened records the files the window asked the system to open; Show log opens the install
  // folder's dublora.log.
  EXPECT_EQ(dialogs->opened, QStringList{Q(exeDir + "dublora.log")});
  form->show();
  // The mouse events below need a shown, exposed window whose rows are laid out.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  bool edited = false;
  WhenShown(form->Editor(), [&] {
    edited = true;
    form->Editor()->reject();
  });
  const QRect row = form->lvItems->visualItemRect(form->lvItems->topLevelItem(0));
  ASSERT_FALSE(row.isEmpty());
  // As a mouse sends it: a click, then the second press that makes it a double click.
  QTest::mouseClick(form->lvItems->viewport(), Qt::LeftButton, {}, row.center());
  QTest::mouseDClick(form->lvItems->viewport(), Qt::LeftButton, {}, row.center());
  EXPECT_TRUE(edited);
  // The double click opened the editor but started no third run.
  EXPECT_EQ(Runs().size(), 2u);
}

TEST_F(ShellWindows, RunAllWithTheEngineMissing) {
  // No engine was written to the install folder, so Run all has nothing it can start.
  Load({Task("first"), Task("second")});
  QStringList statusAtBox;
  // The hook records the status bar text each time a box appears.
  dialogs->onMessage = [&] { statusAtBox << form->StatusBar1->currentMessage(); };
  dialogs->answers = {idYes};
  form->aExecuteAll->trigger();
  EXPECT_EQ(dialogs->Texts(), (QStringList{"ExecuteAllAsk", "RunAllNoEngine"}));
  EXPECT_EQ(dialogs->shown[0].buttons, DialogButtons::YesNo);
  EXPECT_EQ(dialogs->shown[1].buttons, DialogButtons::OK);
  EXPECT_EQ(dialogs->shown[1].icon, DialogIcon::Warning);
  // At the question the status was still empty; RunAllNoEngine is set in the status bar before the
  // warning box appears.
  EXPECT_EQ(statusAtBox, (QStringList{"", "RunAllNoEngine"})) << "the box tells what the status tells";
  EXPECT_EQ(form->StatusBar1->currentMessage(), "RunAllNoEngine");
  // Only the first task is tried and logged; the run ends there instead of moving on to the
  // second.
  EXPECT_EQ(Log(), Lines{"Task 1 (first): the engine could not be started"});
  // The task that was being started stays selected, and the window is unlocked again.
  EXPECT_EQ(form->SelectedRow(), 0);
  EXPECT_FALSE(form->bCancel->isEnabled());
  EXPECT_TRUE(form->bStartAll->isEnabled());
  EXPECT_TRUE(form->aEdit->isEnabled());
}

TEST_F(ShellWindows, DecliningRunAllStillDeletesTheLog) {
  const std::string log = exeDir + "dublora.log";
  // Runs once with the new-log box clear and once with it ticked.
  for (bool newLog : {false, true}) {
    SCOPED_TRACE(newLog ? "fresh log asked for" : "log kept");
    Load({Task("one")});
    t.file("install/dublora.log", "old lines\r\n");
    form->cbNewLog->setChecked(newLog);
    dialogs->answers = {idNo};
    // Answered No: with the box ticked the old log is deleted anyway, while with it clear the log
    // survives. In both cases the window returns to its idle state.
    form->bStartAll->click();
    EXPECT_EQ(fs::exists(log), !newLog);
    EXPECT_TRUE(form->StatusBar1->currentMessage().isEmpty()) << "the status is not touched";
    EXPECT_FALSE(form->bCancel->isEnabled());
    EXPECT_TRUE(form->bStartAll->isEnabled());
  }
}

TEST_F(ShellWindows, RunAllRunsInOrderAndStopsWhenAsked) {
  StandInEngine();
  Load({Task("one", "/a", "/b"), Task("two", "/c", "/d"), Task("three", "/e", "/f")});
  // Yes starts the run; no further question follows between tasks.
  dialogs->answers = {idYes};
  form->tbExecuteAll->click();
  std::vector<std::vector<std::string>> expected;
  for (int i = 0; i < 3; ++i) expected.push_back(Run(form->List.Tasks[static_cast<size_t>(i)]));
  EXPECT_EQ(Runs(), expected);
  // A run in which every task completed ends with a status message and no box.
  EXPECT_EQ(dialogs->Texts(), QStringList{"ExecuteAllAsk"}) << "no box after a run where all went well";
  EXPECT_EQ(form->StatusBar1->currentMessage(), "RunAllComplete");
  // The last task run stays selected.
  EXPECT_EQ(form->SelectedRow(), 2);
  EXPECT_EQ(Log(), (Lines{"Task 1 (one): completed", "Task 2 (two): completed", "Task 3 (three): completed"}));

  // Stop, clicked while the engine runs the first task; meanwhile the list takes no
  // edit by any way in.
  form->show();
  // Removing both files makes the next run's records and log start empty.
  fs::remove(exeDir + "runs.txt");
  fs::remove(exeDir + "dublora.log");
  // A copy of the records, used below to prove that no click or key changed them during the run.
  const TTaskList before = form->List;
  bool lockedMeanwhile = false;
  bool editorOpened = false;
  WhenShown(form->Editor(), [&] {
    editorOpened = true;
    form->Editor()->reject();
  });
  // The zero-delay timer fires once the run is under way and waiting on the engine, so the lambda
  // acts in the middle of the run; lockedMeanwhile records whether every way in was disabled.
  QTimer::singleShot(0, form.get(), [&] {
    lockedMeanwhile = form->bCancel->isEnabled() && !form->bStartAll->isEnabled() && !form->aEdit->isEnabled() &&
                      !form->aExecuteAll->isEnabled() && !form->aPreview->isEnabled() &&
                      !form->aOpenList->isEnabled() && !form->cbNewLog->isEnabled() && !form->UpDown->isEnabled();
    // On row 1, a click plus a double click, then Enter and Delete, try the editor and deletion
    // while the list is locked.
    const QRect row = form->lvItems->visualItemRect(form->lvItems->topLevelItem(1));
    // The widget form of a double click is the second press alone; the first click
    // makes it one the list takes.
    QTest::mouseClick(form->lvItems->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(form->lvItems->viewport(), Qt::LeftButton, {}, row.center());
    QTest::keyClick(form->lvItems, Qt::Key_Return);
    QTest::keyClick(form->lvItems, Qt::Key_Delete);
    // Stop is taken at once, yet the engine started for the first task finishes: Runs shows one
    // run and the log shows its completion.
    form->bCancel->click();
    EXPECT_FALSE(form->bCancel->isEnabled()) << "the stop is taken";
  });
  dialogs->shown.clear();
  // Yes answers the run question; the OKs cover any later box. Only RunAllStopped appears.
  dialogs->answers = {idYes, idOK, idOK};
  form->nExecuteAll->trigger();
  EXPECT_TRUE(lockedMeanwhile);
  EXPECT_FALSE(editorOpened);
  // A byte comparison of all three records shows that neither the editor nor Delete changed any of
  // them.
  EXPECT_EQ(std::memcmp(form->List.Tasks.data(), before.Tasks.data(), 3 * sizeof(TTaskRec)), 0);
  EXPECT_EQ(form->List.TaskCount, 3);
  EXPECT_EQ(Runs(), std::vector<std::vector<std::string>>{expected[0]});
  EXPECT_EQ(dialogs->Texts(), (QStringList{"ExecuteAllAsk", "RunAllStopped"}));
  EXPECT_EQ(form->StatusBar1->currentMessage(), "RunAllStopped");
  EXPECT_EQ(Log(), Lines{"Task 1 (one): completed"});
  EXPECT_FALSE(form->bCancel->isEnabled());
  EXPECT_TRUE(form->aEdit->isEnabled());
  EXPECT_TRUE(form->cbNewLog->isEnabled());
}

TEST_F(ShellWindows, RunAllEndsAsTheEnginesDid) {
  // The engine ends with the code its task's comment names.
  StandInEngine("exit \"${2#-cexit}\"");
  // A language file with number slots in the end texts makes the counts behind the end message
  // visible.
  LangSetFile(t.file("counts", "[Strings]\nRunAllComplete=complete %d/%d\nRunAllCanceled=cancelled %d/%d\n"
                               "RunAllFailures=failures %d\n"));
  struct Case {
    const char* name;
    std::vector<int> codes;
    size_t runs;
    QString end;
    DialogIcon icon;  // of the end box
    Lines log;
  } cases[] = {
      {"a failure goes on", {0, 1, 3}, 3, "complete 3/3 failures 2", DialogIcon::Warning,
       {"Task 1 (exit0): completed", "Task 2 (exit1): failed, exit code 1", "Task 3 (exit3): failed, exit code 3"}},
      {"a cancel in the engine stops the run", {0, 2, 0}, 2, "cancelled 2/3", DialogIcon::None,
       {"Task 1 (exit0): completed", "Task 2 (exit2): cancelled"}},
  };
  // Exit 1 and 3 count as failures and the run goes on, ending with "complete 3/3", the failure
  // count and a warning icon. Exit 2 means the engine cancelled, so the run stops after that task:
  // two runs, "cancelled 2/3", no icon.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The list is rebuilt directly for each case; the comment "exit<code>" gives each task its
    // exit code.
    form->List.TaskCount = 0;
    for (int code : c.codes) form->List.AddTask(Task("exit" + std::to_string(code)));
    form->RefreshTaskView();
    fs::remove(exeDir + "runs.txt");
    fs::remove(exeDir + "dublora.log");
    dialogs->shown.clear();
    dialogs->answers = {idYes};
    form->aExecuteAll->trigger();
    EXPECT_EQ(Runs().size(), c.runs);
    EXPECT_EQ(form->StatusBar1->currentMessage(), c.end);
    // The end message is both the status text and the text of the box that follows the question.
    ASSERT_EQ(dialogs->Texts(), (QStringList{"ExecuteAllAsk", c.end}));
    EXPECT_EQ(dialogs->shown[1].icon, c.icon);
    EXPECT_EQ(Log(), c.log);
  }
}

TEST_F(ShellWindows, StartedWithAMissingList) {
  const std::string missing = t.path("gone.task");
  // The path is tried plain and wrapped in double quotes. The quotes are removed, so both forms
  // report the same bare path.
  for (const std::string& arg : {missing, "\"" + missing + "\""}) {
    SCOPED_TRACE(arg);
    dialogs->shown.clear();
    // The list is read during construction, so the error box appears before FormActivate is ever
    // called.
    Restart({arg});
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].text, Q("FileNotFound " + missing));
    EXPECT_EQ(dialogs->shown[0].icon, DialogIcon::Error);
    EXPECT_TRUE(form->ArgumentFailed);
    // Activation after a failed argument runs nothing and shows nothing more; the window stays
    // empty and interactive.
    form->FormActivate();
    EXPECT_EQ(form->List.TaskCount, 0);
    EXPECT_FALSE(form->AutoRun);
    EXPECT_TRUE(form->StatusBar1->currentMessage().isEmpty()) << "an empty interactive window";
    EXPECT_EQ(dialogs->shown.size(), 1u);
  }
}

TEST_F(ShellWindows, AListThatCannotBeReadIsNotRun) {
  TTaskRec forged = Task("Docs");
  // Length byte 10 followed by the ten bytes "Docs\r\nfake": a comment with a CR LF inside it,
  // which SaveTaskList writes out as it stands.
  forged.Comment[0] = 10;
  std::memcpy(forged.Comment + 1, "Docs\r\nfake", 10);
  TTaskList list;
  list.AddTask(forged);
  const std::string path = t.path("forged.task");
  ASSERT_TRUE(list.SaveTaskList(path));
  Restart({path});
  // Loading refuses the whole file with one read error, and no task of it is kept.
  EXPECT_EQ(dialogs->Texts(), QStringList{Q("Error reading file \"" + path + "\"")});
  EXPECT_TRUE(form->ArgumentFailed);
  // Not queued for an unattended run: with zero tasks it would end as complete.
  EXPECT_FALSE(form->AutoRunPending) << "an empty list would end as if all went well";
  EXPECT_EQ(form->List.TaskCount, 0);
}

TEST_F(ShellWindows, ClosingDuringAnUnattendedRunAsksAndStops) {
  // Each engine run takes half a second, so the close requested at 100 ms lands while the first
  // task is running.
  StandInEngine("sleep 0.5");
  TTaskList nightly;
  nightly.AddTask(Task("one"));
  nightly.AddTask(Task("two"));
  const std::string list = t.path("nightly.task");
  ASSERT_TRUE(nightly.SaveTaskList(list));
  struct Case {
    const char* name;
    int answer;
    size_t runs;
    int exitCode;
    QString end;
  } cases[] = {
      {"stop and close", idYes, 1, 2, "RunAllStopped"},
      {"go on", idNo, 2, 0, "RunAllComplete"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(exeDir + "runs.txt");
    Restart({list});
    dialogs->shown.clear();
    dialogs->answers = {c.answer};
    form->show();
    // The close is refused while the engine runs; the StopRunAsk question is asked instead, and
    // its scripted answer decides the rest.
    QTimer::singleShot(100, form.get(), [&] { EXPECT_FALSE(form->close()) << "not while the engine runs"; });
    // FormActivate starts the pending unattended run and returns only after it has ended and the
    // window has closed itself.
    form->FormActivate();
    EXPECT_EQ(dialogs->Texts(), QStringList{"StopRunAsk"});
    EXPECT_EQ(dialogs->shown[0].buttons, DialogButtons::YesNo);
    EXPECT_EQ(Runs().size(), c.runs);
    // Yes stops after the running task, with exit code 2 and RunAllStopped. No lets both tasks
    // run, with exit code 0 and RunAllComplete. Either way the window closes itself.
    EXPECT_EQ(form->RunExitCode, c.exitCode);
    EXPECT_EQ(form->StatusBar1->currentMessage(), c.end);
    EXPECT_FALSE(form->isVisible());
  }
}

TEST_F(ShellWindows, StartedWithAListRunsItUnattendedAndCloses) {
  StandInEngine();
  TTaskList nightly;
  nightly.AddTask(Task("one", "/a", "/b"));
  nightly.AddTask(Task("two", "/c", "/d"));
  nightly.NewLog = true;
  const std::string list = t.path("nightly.task");
  ASSERT_TRUE(nightly.SaveTaskList(list));
  // An old log, which must be gone before the run because the list asks for a fresh one.
  t.file("install/dublora.log", "old lines\r\n");

  // The list is loaded during construction but neither named in the caption nor taken as the
  // window's file, and it is marked to run on activation.
  Restart({list});
  EXPECT_EQ(form->windowTitle(), "Dublora Shell") << "a list from the command line leaves the caption";
  EXPECT_EQ(form->ListFileName, "Untitled");
  EXPECT_FALSE(form->ListModified);
  EXPECT_TRUE(form->cbNewLog->isChecked());
  EXPECT_TRUE(form->AutoRunPending);
  EXPECT_TRUE(Runs().empty()) << "nothing runs before the window is activated";

  form->show();
  // Activation runs every task in order, without any question, and then closes the window.
  form->FormActivate();
  EXPECT_EQ(Runs(), (std::vector<std::vector<std::string>>{Run(nightly.Tasks[0]), Run(nightly.Tasks[1])}));
  EXPECT_TRUE(dialogs->shown.empty()) << "no question, no message";
  EXPECT_EQ(Log(), (Lines{"Task 1 (one): completed", "Task 2 (two): completed"})) << "the old log went first";
  EXPECT_EQ(form->StatusBar1->currentMessage(), "RunAllComplete");
  EXPECT_EQ(form->RunExitCode, 0);
  EXPECT_FALSE(form->isVisible()) << "the window closed itself";

  // The first activation used up the pending run.
  form->FormActivate();
  EXPECT_EQ(Runs().size(), 2u) << "a later activation starts nothing";
}

// ---------------------------------------------------------------------------
// Tool bar and help

TEST_F(ShellWindows, LogHelpAndEngineCommands) {
  const std::string log = t.file("install/dublora.log", "some lines\r\n");
  // The log and the help index are handed to the system opener, which the script records in
  // opened.
  form->tbShowLog->click();
  form->nHelpOpen->trigger();
  EXPECT_EQ(dialogs->opened, (QStringList{Q(log), Q(exeDir + "Help/index.htm")}));
  EXPECT_TRUE(dialogs->shown.empty());
  // When opening fails, each command reports its own error key.
  dialogs->openSucceeds = false;
  form->tbShowLog->click();
  form->nHelpOpen->trigger();
  EXPECT_EQ(dialogs->Texts(), (QStringList{"ErrorFileOpen", "ErrorOpenHelp"}));

  dialogs->shown.clear();
  // No leaves the log as it was; Yes empties it but keeps the file.
  dialogs->answers = {idNo, idYes};
  form->tbClrLog->click();
  EXPECT_EQ(TempTree::read(log), "some lines\r\n");
  form->tbClrLog->click();
  EXPECT_TRUE(fs::exists(log));
  EXPECT_EQ(fs::file_size(log), 0u);
  EXPECT_EQ(dialogs->Texts(), (QStringList{"ClearLogAsk", "ClearLogAsk"}));
  EXPECT_EQ(dialogs->shown[0].buttons, DialogButtons::YesNo);

  dialogs->shown.clear();
  // No engine file exists yet, so starting it fails with a box.
  form->tbDublora->click();
  EXPECT_EQ(dialogs->Texts(), QStringList{"ErrorExecuteDublora"});
  // An executable script that ends at once: the command starts it without waiting and shows
  // nothing.
  fs::permissions(t.file("install/dublora", "#!/bin/sh\n"), fs::perms::owner_all);
  form->tbDublora->click();
  EXPECT_EQ(dialogs->shown.size(), 1u) << "started, and not waited for";
}

TEST_F(ShellWindows, TranslatedByControlNames) {
  const char* dist = std::getenv("DUBLORA_DIST_DIR");
  ASSERT_NE(dist, nullptr);
  const std::string file = std::string(dist) + "/Languages/english";
  LangSetFile(file);
  Restart();
  TShellFormEdit* editor = form->Editor();

  // Every control the language file names exists under that name.
  std::ifstream in(file);
  std::string section;
  for (std::string line; std::getline(in, line);) {
    // Blank lines and lines beginning with ";" are skipped.
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      // For "[ShellFormEdit]" this takes the text after "[" and before the first "]", giving
      // "ShellFormEdit".
      section = line.substr(1, line.find(']') - 1);
      continue;
    }
    // Only sections whose name begins with "ShellForm" are checked: the main window's and the
    // editor's.
    if (section.rfind("ShellForm", 0) != 0) continue;
    // The key is everything before the "=".
    std::string key = line.substr(0, line.find('='));
    // FormCaption is the window title and "_HasSubMenu" keys name no control, so neither is looked
    // up.
    if (key == "FormCaption" || key.find("_HasSubMenu") != std::string::npos) continue;
    // A hint key is its control's name with "Hint" added, so "bOKHint" is checked as "bOK". The
    // size test leaves a key of exactly "Hint" whole.
    if (key.size() > 4 && key.compare(key.size() - 4, 4, "Hint") == 0) key.resize(key.size() - 4);
    // Keys in the editor's section are looked up among the editor's children; all others among the
    // main window's.
    QObject* owner = section == "ShellFormEdit" ? static_cast<QObject*>(editor) : form.get();
    EXPECT_NE(owner->findChild<QObject*>(Q(key)), nullptr) << "[" << section << "] " << key;
  }

  EXPECT_EQ(editor->windowTitle(), "Edit task");
  // Line breaks written in the language file reach the captions and tips as CR LF.
  EXPECT_EQ(editor->findChild<QLabel*>("lFileExcludeMask")->text(), "Exclusion mask\r\nof files");
  EXPECT_EQ(editor->eExcludeMask->toolTip(), "Types of files not to copy,\r\nseparated by \";\"\r\nfor example .avi;.mpeg");
  EXPECT_EQ(editor->bExecute->text(), "Run now");
  EXPECT_EQ(form->lTaskList->text(), "Synchronization tasks");
  EXPECT_EQ(form->cbNewLog->text(), "Overwrite the log file");
  EXPECT_EQ(Shown(form->nNew->text()), "New task list");
  EXPECT_EQ(Shown(form->nHelpOpen->text()), "Help contents");
  EXPECT_EQ(Shown(form->nChange->text()), "Edit");
  QStringList headers;
  for (int c = 0; c < form->lvItems->columnCount(); ++c) headers << form->lvItems->headerItem()->text(c);
  EXPECT_EQ(headers, (QStringList{"Comment", "Source", "Destination", "Parameters"}));

  // A command's state changing must not bring back the untranslated captions.
  Load({Task("one")});
  // Load changes which commands are enabled; the translated texts and tips must survive that
  // change.
  EXPECT_EQ(form->bEditItem->text(), "Edit");
  EXPECT_EQ(form->bEditItem->toolTip(), "Edit");
  EXPECT_EQ(form->tbSave->toolTip(), "Save the list to a file");
  EXPECT_EQ(Shown(form->nSave->text()), "Save the list to a file");
  EXPECT_EQ(Shown(form->nExecuteAll->text()), "Run all");
  EXPECT_EQ(Shown(form->nPreview->text()), "Preview");
  EXPECT_EQ(form->tbPreview->toolTip(), "Write to the log what a run of the task would do, changing nothing");
}

// ---------------------------------------------------------------------------
// The task editor

TEST_F(ShellWindows, NewTaskShowsTheDefaultsAndKeepsTheBytesBehindTheTexts) {
  TTaskRec& slot = form->List.Tasks[0];
  // Filling the first slot with 'Z' shows exactly which bytes Add writes; the list is empty, so
  // Add writes to slot 0.
  std::memset(&slot, 'Z', sizeof slot);
  Edit([&] { form->aAdd->trigger(); }, [](TShellFormEdit& e) {
    EXPECT_EQ(e.eComment->text(), "");
    EXPECT_EQ(e.eSrcPath->text(), "");
    EXPECT_EQ(e.eDestPath->text(), "");
    // A new task starts with the "*.*" mask, precision 0, five boxes ticked and four clear, and it
    // is not yet counted as changed.
    EXPECT_EQ(e.eFileMask->text(), "*.*");
    EXPECT_EQ(e.eExcludeMask->text(), "");
    EXPECT_EQ(e.ePrecMin->text(), "0");
    for (QCheckBox* on : {e.cbPresDate, e.cbHidden, e.cbSubDirs, e.cbUseRecycleBin, e.cbFullSync})
      EXPECT_TRUE(on->isChecked()) << on->objectName().toStdString();
    for (QCheckBox* off : {e.cbNoEmptyDirs, e.cbNoBeep, e.cbMinimized, e.cbLowPriority})
      EXPECT_FALSE(off->isChecked()) << off->objectName().toStdString();
    EXPECT_FALSE(e.TaskChanged);
    e.eSrcPath->setText("/s");
    e.eDestPath->setText("/d");
    e.bOK->click();
  });
  ASSERT_EQ(form->List.TaskCount, 1);
  // Texts are stored as a length byte followed by the bytes. An empty comment sets only the length
  // to 0, and "/s" writes length 2 and two bytes, leaving the 'Z' after them.
  EXPECT_EQ(slot.Comment[0], 0);
  EXPECT_EQ(slot.Comment[1], 'Z') << "only the length byte of an emptied text changes";
  EXPECT_EQ(std::string(reinterpret_cast<char*>(slot.Source), 4), "\2/sZ");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(slot.SyncMask), 5), "\3*.*Z");
  EXPECT_EQ(slot.PrecMin, 0);
  EXPECT_EQ(slot.FullSync, 1);
  EXPECT_EQ(slot.NoBeep, 0);
}

TEST_F(ShellWindows, StoredValuesAreCutAndReadAsTyped) {
  TShellFormEdit& editor = *form->Editor();
  TTaskRec task = Task("old");
  // Opens the editor modally on task, lets fill set the controls, presses OK, and returns what
  // EditTask returned; task is written only when OK is accepted.
  auto store = [&](const std::function<void(TShellFormEdit&)>& fill) {
    WhenShown(&editor, [&] {
      fill(editor);
      editor.bOK->click();
    });
    return editor.EditTask(task);
  };

  struct Precision {
    const char* typed;
    int32_t stored;
  } precisions[] = {{"abc", 0}, {"-3", -3}, {"12", 12}, {" 7", 7}, {"0x10", 0}, {"7 ", 0}, {"99999999999", 0}, {"", 0}};
  // Only a plain decimal integer is read, and leading blanks are allowed. "-3" and " 7" are kept,
  // while "abc", "0x10", "7 " with a trailing blank, a value beyond 32 bits and an empty field all
  // store 0.
  for (const Precision& p : precisions) {
    SCOPED_TRACE(p.typed);
    ASSERT_TRUE(store([&](TShellFormEdit& e) { e.ePrecMin->setText(p.typed); }));
    EXPECT_EQ(task.PrecMin, p.stored);
  }
  // A nonzero value replaced by letters stores 0, and the next opening shows that stored 0, not
  // the letters.
  task.PrecMin = 5;
  store([&](TShellFormEdit& e) { e.ePrecMin->setText("letters"); });
  store([&](TShellFormEdit& e) { EXPECT_EQ(e.ePrecMin->text(), "0") << "shown as stored"; });

  // Texts at their fields' capacities in UTF-8 bytes are stored whole; a mask loses
  // the blanks around it, any other text is stored as typed.
  std::string ya125;
  // 125 letters of two UTF-8 bytes each make 250 bytes, exactly the source field's capacity.
  for (int i = 0; i < 125; ++i) ya125 += "я";
  ASSERT_TRUE(store([&](TShellFormEdit& e) {
    e.eComment->setText(QString(250, 'c'));
    e.eSrcPath->setText(Q(ya125));
    e.eDestPath->setText("  /padded  ");
    e.eFileMask->setText("  *.doc  ");
    e.eExcludeMask->setText(QString(125, 'x'));
  }));
  EXPECT_EQ(GetText(task.Comment), std::string(250, 'c'));
  EXPECT_EQ(GetText(task.Source), ya125);
  EXPECT_EQ(GetText(task.Dest), "  /padded  ") << "stored as typed";
  EXPECT_EQ(GetText(task.SyncMask), "*.doc");
  EXPECT_EQ(GetText(task.ExcludeMask), std::string(125, 'x'));
  // Here the summary carries "-m*.doc" ahead of "-p0", while the default mask adds nothing.
  EXPECT_EQ(MakeParamSummary(ParamsFromTask(task)), "-m*.doc -p0 -Fsdhcr -x" + std::string(125, 'x'))
      << "the list shows a mask other than *.*";

  // Typing or pasting past a field's capacity is refused as it happens.
  ASSERT_TRUE(store([&](TShellFormEdit& e) {
    // 249 bytes leave room for one more byte in the comment's 250.
    e.eComment->setText(QString(249, 'c'));
    e.eComment->insert(QString::fromUtf8("я"));
    EXPECT_EQ(e.eComment->text().size(), 249) << "a two-byte letter does not fit in one byte";
    e.eComment->insert("xy");
    EXPECT_EQ(e.eComment->text().size(), 249) << "a paste that overflows is refused whole";
    // One byte fits, bringing the comment to its full 250 bytes.
    e.eComment->insert("x");
    e.eFileMask->setText("*.txt");
    // The tab makes the whole insertion be refused.
    e.eFileMask->insert("\t*.doc");
    EXPECT_EQ(e.eFileMask->text(), "*.txt") << "no control character gets in";
  }));
  EXPECT_EQ(GetText(task.Comment), std::string(249, 'c') + "x");
}

TEST_F(ShellWindows, AValueThatDoesNotFitIsRefusedByNameNeverCut) {
  // The English file is loaded so the messages name the fields by their English labels.
  LangSetFile(DistFile("Languages/english"));
  Restart();
  TShellFormEdit& editor = *form->Editor();
  std::string ya126;
  // 126 two-byte letters make 252 bytes, two more than the source field's 250.
  for (int i = 0; i < 126; ++i) ya126 += "я";
  // The message names the field by its label and gives both its capacity and the text's byte
  // count.
  auto longText = [](const char* field, int capacity, int bytes) {
    return Q("The field \"" + std::string(field) + "\" holds at most " + std::to_string(capacity) +
             " bytes of text; this text takes " + std::to_string(bytes) + ". (A Cyrillic letter takes two bytes.)");
  };
  auto controlText = [](const char* field) {
    return Q("The field \"" + std::string(field) +
             "\" holds a control character, such as a tab or a line break. Remove it.");
  };
  struct Case {
    const char* name;
    // A pointer to one of the editor's line-edit members, so a single loop body can work on
    // whichever field a case names.
    QLineEdit* TShellFormEdit::*edit;
    QString value;
    QString message;
  } cases[] = {
      {"a path of 126 Cyrillic letters", &TShellFormEdit::eSrcPath, Q(ya126), longText("From", 250, 252)},
      {"a comment of 251 letters", &TShellFormEdit::eComment, QString(251, 'c'), longText("Comment", 250, 251)},
      {"a destination of 251", &TShellFormEdit::eDestPath, QString(251, 'd'), longText("To", 250, 251)},
      {"a mask of 126", &TShellFormEdit::eFileMask, QString(126, 'm'), longText("File mask", 125, 126)},
      {"exclusions of 126", &TShellFormEdit::eExcludeMask, QString(126, 'x'),
       longText("Exclusion mask of files", 125, 126)},
      {"a line break in the comment", &TShellFormEdit::eComment, "Docs\r\n(2020-01-01) 00-00-00 Completed.",
       controlText("Comment")},
      {"a NUL in the destination", &TShellFormEdit::eDestPath, QString::fromUtf8("/mnt/b\0/x", 9),
       controlText("To")},
      {"a tab inside the mask", &TShellFormEdit::eFileMask, "*.txt\t*.doc", controlText("File mask")},
  };
  // setText puts in values that typing would refuse, including the NUL kept by the length-given
  // fromUtf8. OK then shows one box naming the field, keeps the editor open with focus on that
  // field, and Cancel leaves every byte of the record.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTaskRec task = Task("kept");
    const TTaskRec before = task;
    dialogs->shown.clear();
    WhenShown(&editor, [&] {
      (editor.*c.edit)->setText(c.value);
      editor.bOK->click();
      EXPECT_TRUE(editor.isVisible()) << "the editor stays open";
      EXPECT_EQ(editor.focusWidget(), editor.*c.edit) << "on the field that does not fit";
      editor.bCancel->click();
    });
    EXPECT_FALSE(editor.EditTask(task));
    EXPECT_EQ(std::memcmp(&task, &before, sizeof task), 0);
    EXPECT_EQ(dialogs->Texts(), QStringList{c.message});
  }
}

TEST_F(ShellWindows, OkWithoutAChangeKeepsEveryByte) {
  // A task of an older version: a path of 130 Cyrillic letters in code page 1251
  // (260 bytes in UTF-8), a flag byte of 2, a mask with blanks around it.
  TTaskRec old = Task("old");
  // A length byte of 130: more letters than the source can hold in UTF-8 at two bytes each, yet
  // the record loads and shows.
  old.Source[0] = 130;
  std::memset(old.Source + 1, 0xC6, 130);  // "Ж"
  // A flag byte of 2, which survives only if the editor leaves the field alone.
  old.Minimized = 2;
  // A mask with blanks around it, which the editor trims whenever it writes the mask.
  SetText(old.SyncMask, " *.txt ");
  Load({old});
  auto same = [&](const TTaskRec& task) { return std::memcmp(&task, &old, sizeof old) == 0; };

  form->SelectRow(0);
  Edit([&] { form->aEdit->trigger(); }, [](TShellFormEdit& e) {
    EXPECT_EQ(e.eSrcPath->text(), QString(130, QChar(0x0416)));
    e.bOK->click();
  });
  // OK without a change writes nothing back: every byte, including the long path and the flag 2,
  // is kept, and the list stays unmodified.
  EXPECT_TRUE(same(form->List.Tasks[0]));
  EXPECT_FALSE(form->ListModified);

  form->SelectRow(0);
  Edit([&] { form->aDub->trigger(); }, [](TShellFormEdit& e) { e.bOK->click(); });
  ASSERT_EQ(form->List.TaskCount, 2);
  // Duplicate copies the record's bytes, so the appended task matches the original exactly.
  EXPECT_TRUE(same(form->List.Tasks[1])) << "a duplicate is the same bytes";

  // A change of one field writes that field alone.
  form->SelectRow(0);
  Edit([&] { form->aEdit->trigger(); }, [](TShellFormEdit& e) {
    e.eComment->setText("new");
    e.cbNoBeep->click();
    e.bOK->click();
  });
  const TTaskRec& changed = form->List.Tasks[0];
  EXPECT_EQ(GetText(changed.Comment), "new");
  EXPECT_EQ(changed.NoBeep, 1);
  // Only the changed fields are written. The untouched source, the mask with its blanks and the
  // flag value 2 stay as they were.
  EXPECT_EQ(std::memcmp(changed.Source, old.Source, sizeof old.Source), 0);
  EXPECT_EQ(std::memcmp(changed.SyncMask, old.SyncMask, sizeof old.SyncMask), 0);
  EXPECT_EQ(changed.Minimized, 2);

  // Changing the long path itself: it cannot be stored in UTF-8 and is refused, not cut.
  form->SelectRow(0);
  Edit([&] { form->aEdit->trigger(); }, [](TShellFormEdit& e) {
    // Deleting one letter leaves 129 letters, 258 UTF-8 bytes, still over 250. OK refuses it with
    // the built-in ErrorFieldTooLong text, and the editor stays open.
    e.eSrcPath->end(false);
    e.eSrcPath->backspace();
    e.bOK->click();
    EXPECT_TRUE(e.isVisible());
    e.bCancel->click();
  });
  EXPECT_EQ(std::memcmp(changed.Source, old.Source, sizeof old.Source), 0);
  EXPECT_EQ(dialogs->Texts(), QStringList{"ErrorFieldTooLong"});
}

TEST_F(ShellWindows, EditorOpensWithTheFocusInTheComment) {
  Load({Task("one")});
  struct Opening {
    const char* name;
    std::function<void()> command;
  } openings[] = {
      {"add", [&] { form->aAdd->trigger(); }},
      {"edit", [&] {
         form->SelectRow(0);
         form->aEdit->trigger();
       }},
      {"duplicate", [&] {
         form->SelectRow(0);
         form->aDub->trigger();
       }},
      {"add again", [&] { form->bNewItem->click(); }},
  };
  // Every way of opening the editor puts the focus in the comment, even after the previous opening
  // left it on the file mask.
  for (const Opening& o : openings) {
    SCOPED_TRACE(o.name);
    Edit(o.command, [](TShellFormEdit& e) {
      EXPECT_EQ(e.focusWidget(), e.eComment);
      // Left elsewhere, as a person leaves it.
      e.eFileMask->setFocus();
      e.bCancel->click();
    });
  }
}

TEST_F(ShellWindows, TheLogBoxIsAChangeOfTheList) {
  Load({Task("one")});
  // A click on the box sets the list's new-log flag and marks the list modified, like any other
  // change.
  form->cbNewLog->click();
  EXPECT_TRUE(form->List.NewLog);
  EXPECT_TRUE(form->ListModified);
  form->show();
  dialogs->answers = {idCancel};
  // The flag change alone makes closing ask to save; Cancel keeps the window open.
  EXPECT_FALSE(form->close());
  EXPECT_EQ(dialogs->Texts(), QStringList{"TaskChangedAskSave"});

  const std::string path = t.path("log.task");
  // The same path serves the save here and the open further down.
  dialogs->files = {Q(path), Q(path)};
  form->aSaveList->trigger();
  EXPECT_FALSE(form->ListModified);
  // The saved file's last byte is the new-log flag, 1 here.
  EXPECT_EQ(TempTree::read(path).back(), '\1');
  form->cbNewLog->click();
  EXPECT_TRUE(form->ListModified) << "clearing it is a change too";
  // Opening the saved list ticks the box again from the file without marking the list.
  form->aOpenList->trigger();
  EXPECT_TRUE(form->cbNewLog->isChecked());
  EXPECT_FALSE(form->ListModified) << "showing a loaded list's state is none";
}

TEST_F(ShellWindows, KeyboardReachesTheCommands) {
  // With the language files there, the File menu's language list is checked too.
  fs::copy(DistFile("Languages"), exeDir + "Languages", fs::copy_options::recursive);
  // Every menu item has an Alt letter of its own within its menu, translated or not.
  std::function<void(const QList<QAction*>&)> distinct = [&](const QList<QAction*>& actions) {
    // A fresh set for each menu level, so letters are compared only among items of the same menu;
    // a submenu gets its own set through the recursive call.
    QSet<QChar> letters;
    for (QAction* a : actions) {
      if (a->isSeparator()) continue;
      if (a->menu()) distinct(a->menu()->actions());
      const QString text = a->text();
      // The first "&" marks the Alt letter and must be followed by a character. Letters are
      // compared in lower case, so "&A" and "&a" clash.
      const int at = text.indexOf('&');
      ASSERT_TRUE(at >= 0 && at + 1 < text.size()) << text.toStdString();
      EXPECT_FALSE(letters.contains(text[at + 1].toLower())) << text.toStdString();
      letters.insert(text[at + 1].toLower());
    }
  };
  // Built-in strings first, then the English and Russian files; the loop ends with Russian loaded,
  // which the two checks after it rely on.
  for (const std::string& language : {std::string(), DistFile("Languages/english"), DistFile("Languages/russian")}) {
    SCOPED_TRACE(language);
    LangSetFile(language);
    Restart();
    distinct(form->MainMenu->actions());
    distinct(form->PopupMenu1->actions());
    // The language submenu has one entry per file in the copied Languages folder, expected here to
    // be two.
    EXPECT_EQ(form->nLanguage->actions().size(), 2);
  }
  EXPECT_EQ(Shown(form->nDelete->text()), "Удалить");
  EXPECT_EQ(Shown(form->nLanguage->menuAction()->text()), "Язык");

  LangSetFile("");
  Restart();
  // Shortcuts reach only an active window, hence show, activate and wait.
  form->show();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  Load({Task("one"), Task("two")});
  form->SelectRow(1);
  form->lvItems->setFocus();
  // No to the clear-list question of Ctrl+N keeps the list; Cancel to the question of Delete keeps
  // the task.
  dialogs->answers = {idNo, idCancel};
  QTest::keyClick(form.get(), Qt::Key_N, Qt::ControlModifier);
  QTest::keyClick(form.get(), Qt::Key_O, Qt::ControlModifier);
  QTest::keyClick(form.get(), Qt::Key_S, Qt::ControlModifier);
  // File pickers are not message boxes, so they are counted here and never appear in Texts.
  EXPECT_EQ(dialogs->pickStarts.size(), 2) << "Ctrl+O and Ctrl+S open the file pickers";
  QTest::keyClick(form->lvItems, Qt::Key_Delete);
  EXPECT_EQ(dialogs->Texts(), (QStringList{"ClearListAsk", "DeleteTask"}));
  bool edited = false;
  WhenShown(form->Editor(), [&] {
    edited = true;
    EXPECT_EQ(form->Editor()->eComment->text(), "two");
    form->Editor()->reject();
  });
  // Enter on the list opens the editor for the selected row, here "two".
  QTest::keyClick(form->lvItems, Qt::Key_Return);
  EXPECT_TRUE(edited) << "Enter edits the selected task";
  EXPECT_EQ(form->List.TaskCount, 2);
}

TEST_F(ShellWindows, CancelLeavesTheRecordUntouched) {
  TShellFormEdit& editor = *form->Editor();
  TTaskRec task = Task("kept", "/a", "/b");
  const TTaskRec before = task;
  WhenShown(&editor, [&] {
    editor.eComment->setText("changed");
    editor.eSrcPath->setText("/elsewhere");
    editor.ePrecMin->setText("9");
    // Besides the texts and the precision, two boxes are toggled, so the changed flag must be set.
    editor.cbFullSync->click();
    editor.cbLowPriority->click();
    editor.bCancel->click();
  });
  EXPECT_FALSE(editor.EditTask(task));
  // The changes were noted, yet Cancel writes none of them into the record.
  EXPECT_TRUE(editor.TaskChanged);
  EXPECT_EQ(std::memcmp(&task, &before, sizeof task), 0);

  WhenShown(&editor, [&] {
    editor.eComment->setText("changed");
    // Escape closes the editor the way Cancel does.
    QTest::keyClick(&editor, Qt::Key_Escape);
  });
  EXPECT_FALSE(editor.EditTask(task));
  EXPECT_EQ(std::memcmp(&task, &before, sizeof task), 0);
}

TEST_F(ShellWindows, OkNeedsBothFolderFieldsFilled) {
  TShellFormEdit& editor = *form->Editor();
  TTaskRec task = DefaultTask();
  WhenShown(&editor, [&] {
    editor.eSrcPath->setText("/s");
    // With the destination empty, OK shows ErrorSrcPath and keeps the editor open; the same key is
    // used for an empty source.
    editor.bOK->click();
    EXPECT_TRUE(editor.isVisible()) << "an empty destination keeps the dialog open";
    editor.eSrcPath->clear();
    editor.eDestPath->setText("/d");
    editor.bOK->click();
    EXPECT_TRUE(editor.isVisible()) << "so does an empty source";
    editor.eSrcPath->setText("/s");
    // A single blank is not empty, so this OK is accepted and stores the blank.
    editor.eDestPath->setText(" ");
    editor.bOK->click();
  });
  EXPECT_TRUE(editor.EditTask(task));
  EXPECT_EQ(dialogs->Texts(), (QStringList{"ErrorSrcPath", "ErrorSrcPath"}));
  EXPECT_EQ(dialogs->shown[0].buttons, DialogButtons::OK);
  EXPECT_EQ(dialogs->shown[0].icon, DialogIcon::None);
  EXPECT_EQ(GetText(task.Dest), " ") << "a blank counts as filled";
}

TEST_F(ShellWindows, RunNowRunsTheValuesOnScreenWithoutStoringThem) {
  StandInEngine();
  TShellFormEdit& editor = *form->Editor();
  TTaskRec task = Task("stored", "/a", "/b");
  const TTaskRec before = task;
  EngineParams onScreen;
  WhenShown(&editor, [&] {
    editor.eComment->setText("on screen");
    // "x" is not a decimal number, so the precision reads as 0, as it does when stored.
    editor.ePrecMin->setText("x");
    editor.eExcludeMask->setText("  .tmp ");
    editor.cbNoBeep->click();
    // Captures the values exactly as they would be passed from the screen, to build the expected
    // question and engine arguments.
    onScreen = editor.ParamsFromControls();
    // Cancel declines the first Run now; OK lets the second start the engine.
    dialogs->answers = {idCancel, idOK};
    editor.bExecute->click();
    EXPECT_TRUE(Runs().empty()) << "declined";
    editor.bExecute->click();
    EXPECT_TRUE(editor.isVisible()) << "the dialog stays open";
    EXPECT_TRUE(editor.bExecute->isEnabled() && editor.bOK->isEnabled() && editor.bCancel->isEnabled());
    // An empty destination makes Run now stop with ErrorSrcPath before any question, so no second
    // run happens.
    editor.eDestPath->clear();
    editor.bExecute->click();
    editor.bCancel->click();
  });
  // The editor was closed with Cancel, so nothing on the screen is stored.
  editor.EditTask(task);
  EXPECT_EQ(onScreen.PrecMin, 0);
  // The question is "ExecuteSyncAsk" followed by a blank, CR LF and the command line built from
  // the on-screen values.
  const QString text = Q("ExecuteSyncAsk \r\n" + MakeCommandLine(onScreen));
  EXPECT_EQ(dialogs->Texts(), (QStringList{text, text, "ErrorSrcPath"}));
  std::vector<std::string> run{exeDir.substr(0, exeDir.size() - 1)};
  for (const std::string& a : MakeEngineArgs(onScreen)) run.push_back(a);
  EXPECT_EQ(Runs(), std::vector<std::vector<std::string>>{run});
  EXPECT_EQ(std::memcmp(&task, &before, sizeof task), 0) << "nothing stored";
}

TEST_F(ShellWindows, FolderPickersReplaceOnlyWhenChosen) {
  TShellFormEdit& editor = *form->Editor();
  TTaskRec task = Task("c", "/old/src", "/old/dst");
  // The first picker is cancelled (an empty answer); the second chooses a folder.
  dialogs->folders = {"", "/new/dst"};
  WhenShown(&editor, [&] {
    editor.bBrowseSrc->click();
    // A cancelled picker leaves both the field and the changed flag as they were.
    EXPECT_FALSE(editor.TaskChanged) << "a cancelled picker is no change";
    editor.bBrowseDest->click();
    EXPECT_TRUE(editor.TaskChanged);
    editor.bOK->click();
  });
  ASSERT_TRUE(editor.EditTask(task));
  EXPECT_EQ(GetText(task.Source), "/old/src");
  EXPECT_EQ(GetText(task.Dest), "/new/dst");
  // Each picker's title tells which folder it asks for.
  EXPECT_EQ(dialogs->browseTitles, (QStringList{"SelectSourceDir", "SelectDestDir"}));
  EXPECT_EQ(editor.bBrowseSrc->focusPolicy(), Qt::NoFocus) << "Tab passes the pickers by";
}
