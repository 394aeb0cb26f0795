// The engine's windows on the offscreen platform, with scripted answers to every box.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "InstallFixture.h"
#include "QtPrint.h"
#include "TempTree.h"
#include "common/CommandLine.h"
#include "common/Dialogs.h"
#include "common/Form_About.h"
#include <QMessageBox>

#include "common/LangForm.h"
#include "common/MyLanguage.h"
#include "common/MyLog.h"
#include "engine/EngineApp.h"
#include "engine/Form_Main.h"
#include "engine/Form_Progress.h"
#include "engine/LogBox.h"
#include "engine/ShowError.h"
#include "engine/_globals.h"
#include "platform/Platform.h"

using namespace dublora;
using testutil::LogLines;
using testutil::TempTree;
namespace fs = std::filesystem;

namespace {

// Fixture for the main window's tests. Each test gets a fresh set of scripted dialogs, reset
// globals, no log file left from an earlier test, a new main window, an existing empty source
// folder and a destination path that does not exist yet. Boxes are never drawn: they are recorded
// in `dialogs->shown` and answered from `dialogs->answers` in order, so every test states its
// answers before the action that asks.
class EngineWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    // The scripted dialogs are installed before the main window is built, so every box the window
    // shows from its construction on is recorded.
    dialogs = std::make_shared<ScriptedDialogs>();
    SetUiDialogs(dialogs);
    LangSetFile("");
    // These globals outlive a test. The command-line tests leave CmdLineMode on. NoBeep is on so a
    // job makes no tones unless a test turns them back on, and Minimized is off so the progress
    // window opens normally.
    CmdLineMode = false;
    NoBeep = true;
    Minimized = false;
    // The log file is deleted so LogLines in a test sees only the lines written during that test.
    logFile = EngineApp::LogFileName();
    fs::remove(logFile);
    form = std::make_unique<TFormMain>();
    // The source is created as a folder, but the destination is only a path, so the job itself has
    // to make it.
    src = t.dir("src");
    dst = t.path("dst");
  }
  // The window goes first, then the log and the dialogs it used. CancelFlag is cleared because a
  // cancelled job leaves it set, as ErrorQuestionAnsweredCancel expects.
  void TearDown() override {
    form.reset();
    LogClose();
    SetUiDialogs(nullptr);
    CmdLineMode = false;
    CancelFlag = false;
  }

  // Starts the job with `start` and, once the progress window shows its final state,
  // records it and presses OK. `whileShown` runs once the window is up.
  void RunJob(const std::function<void()>& start, const std::function<void()>& whileShown = nullptr) {
    // A 5 ms timer polls the progress window on the GUI thread. It can only fire while start()
    // runs an event loop of its own, such as the one of a modal progress window. The timer is
    // stopped as soon as start() returns.
    TFormProgress* p = form->FormProgress();
    bool shownOnce = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      // Until the window shows, the tick does nothing. If a start check refuses the job, the
      // window never appears and start() returns with nothing recorded.
      if (!p->isVisible()) return;
      // whileShown runs once, on the first tick that finds the window visible, so a question it
      // opens is asked only once per job.
      if (!shownOnce && whileShown) {
        shownOnce = true;
        whileShown();
      }
      // An enabled OK button counts as the job's final state. Gauge, text and Cancel's state are
      // read before the click, because the click ends the window and lets start() return.
      if (p->bOK->isEnabled()) {
        finalGauge = p->Gauge1->value();
        finalText = p->lProgressText->text();
        cancelEnabledAtEnd = p->bCancel->isEnabled();
        p->bOK->click();
      }
    });
    poll.start();
    start();
    poll.stop();
  }

  // Only the texts of the recorded boxes, in the order they were shown.
  std::vector<QString> Shown() const {
    std::vector<QString> texts;
    for (auto& d : dialogs->shown) texts.push_back(d.text);
    return texts;
  }

  TempTree t;
  std::string src, dst, logFile;
  std::shared_ptr<ScriptedDialogs> dialogs;
  std::unique_ptr<TFormMain> form;
  // These defaults show a job that never reached its end: finalGauge stays -1, and
  // cancelEnabledAtEnd stays true although a finished job disables Cancel.
  int finalGauge = -1;
  QString finalText;
  bool cancelEnabledAtEnd = true;
};

}  // namespace

// Checks the defaults the window is designed with, before any translation or user input.
TEST_F(EngineWindows, DesignedStateAndCaption) {
  EXPECT_EQ(form->windowTitle(), "Dublora v2.1 RC3");
  EXPECT_EQ(form->eSyncMask->text(), "*.*");
  EXPECT_EQ(form->ePrecMin->text(), "1");
  EXPECT_TRUE(form->cbFullSync->isChecked());
  EXPECT_TRUE(form->cbPreserveDate->isChecked());
  EXPECT_TRUE(form->cbSubDirs->isChecked());
  EXPECT_TRUE(form->cbHidden->isChecked());
  EXPECT_FALSE(form->cbUseRecycleBin->isChecked());
  EXPECT_FALSE(form->cbNoEmptyDirs->isChecked());
  EXPECT_FALSE(form->cbLowPriority->isChecked());
  EXPECT_EQ(form->PageCtrl->tabText(0), "SyncDir");
  EXPECT_EQ(form->lFilesCount->text(), "...");
}

TEST_F(EngineWindows, StartChecksShowBoxes) {
  // "blocker" is a regular file, so no destination folder can be created below it.
  t.file("blocker", "a file where a folder should be");
  // An empty message marks the nested-folder cases. For those only the "ErrorNestedPath " prefix
  // is checked, because the rest of that text is not compared. The case with a blank in front
  // expects that blank inside the message, so the check runs on the untrimmed field.
  struct Case {
    const char* name;
    std::string source, dest;
    QString message;
  } cases[] = {
      {"empty folder", "  ", dst, "ErrorSrcPath"},
      {"source missing", t.path("missing"), dst, QString::fromStdString("ErrorDstPath " + t.path("missing"))},
      {"source typed with a blank in front", " " + src, dst, QString::fromStdString("ErrorDstPath  " + src)},
      {"destination cannot be made", src, t.path("blocker/sub"),
       QString::fromStdString("ErrorPath " + t.path("blocker/sub"))},
      {"destination inside the source", src, src + "/inner", QString()},
      {"source inside the destination", src, t.root(), QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared per case so that the size check counts only the box of this case.
    dialogs->shown.clear();
    form->eSource->setText(QString::fromStdString(c.source));
    form->eDest->setText(QString::fromStdString(c.dest));
    form->bSync->click();
    ASSERT_EQ(dialogs->shown.size(), 1u);
    if (c.message.isEmpty())
      EXPECT_TRUE(dialogs->shown[0].text.startsWith("ErrorNestedPath ")) << dialogs->shown[0].text.toStdString();
    else
      EXPECT_EQ(dialogs->shown[0].text, c.message);
    EXPECT_EQ(dialogs->shown[0].caption, "Dublora");
    EXPECT_EQ(dialogs->shown[0].icon, DialogIcon::Error);
    // A refused start never opens the progress window.
    EXPECT_FALSE(form->FormProgress()->isVisible());
  }
  // Nothing was copied into the nested destination.
  EXPECT_FALSE(fs::exists(src + "/inner/x")) << "no job ran";
}

// In command-line mode, each refused start becomes a single log line marked as ignored, instead of
// a box. The process exit code becomes 3.
TEST_F(EngineWindows, StartChecksInCommandLineModeBecomeLogLines) {
  t.file("blocker", "a file where a folder should be");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string line;  // the error line, or its start for the nested check
  } cases[] = {
      {"empty source", {"SYNC", "-d" + dst}, "ErrorSrcPath"},
      {"source missing", {"SYNC", "-s" + t.path("missing"), "-d" + dst}, "ErrorDstPath " + t.path("missing")},
      {"destination cannot be made", {"SYNC", "-s" + src, "-d" + t.path("blocker/sub")},
       "ErrorPath " + t.path("blocker/sub")},
      {"nested folders", {"SYNC", "-s" + src, "-d" + src + "/inner"}, "ErrorNestedPath "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(logFile);
    // CmdLineMode is reset before each new window, because the previous case left it on, as the
    // check further down asserts.
    CmdLineMode = false;
    auto runForm = std::make_unique<TFormMain>();
    std::vector<std::string> words{"dublora"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    std::string text;
    // The words are joined with single blanks. For example {"dublora", "SYNC", "-d/x"} gives
    // "dublora SYNC -d/x", which the log repeats on its second line.
    for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
    runForm->SetCommandLine(words, text);
    // FormActivate is what runs the command line: it starts the log and tries the job.
    runForm->FormActivate();
    std::vector<std::string> log = LogLines(logFile);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], "Started");
    EXPECT_EQ(log[1], "Command Line: " + text);
    // rfind with position 0 tests whether the line starts with the expected prefix. For the nested
    // case, only the prefix of the message is known.
    EXPECT_EQ(log[2].rfind("***Error: (Ingnored): " + c.line, 0), 0u) << log[2];
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_TRUE(CmdLineMode);
    EXPECT_EQ(EngineApp::ExitCode(), 3);
    EXPECT_FALSE(runForm->FormProgress()->isVisible()) << "no job ran";
    // The log is closed so the next case can delete the file and start a fresh one.
    LogClose();
  }
  // CmdLineMode is still on after the loop, so an error question is answered idIgnore without a
  // box.
  EXPECT_EQ(ShowErrorAsk("anything"), idIgnore);
}

TEST_F(EngineWindows, JobStartedWithTheButtonAndWithEnter) {
  t.file("src/a.txt", "alpha");
  t.file("src/sub/b.txt", "beta");
  form->eSource->setText(QString::fromStdString(src));
  form->eDest->setText(QString::fromStdString(dst));
  // The blanks around the mask are trimmed, and the trimmed text is written back into the field
  // when the job starts.
  form->eExcludeMask->setText(" .avi; .tmp ");
  RunJob([&] { form->bSync->click(); });
  EXPECT_EQ(TempTree::read(dst + "/sub/b.txt"), "beta");
  EXPECT_EQ(finalGauge, 100);
  EXPECT_EQ(finalText, "JobComplete\r\nJobSummary");
  // A finished job disables Cancel, leaving only OK.
  EXPECT_FALSE(cancelEnabledAtEnd);
  EXPECT_EQ(form->eExcludeMask->text(), ".avi; .tmp") << "trimmed text written back";

  fs::remove_all(dst);
  // Return in the destination field starts the same job as the button.
  RunJob([&] {
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(form->eDest, &enter);
  });
  EXPECT_EQ(TempTree::read(dst + "/a.txt"), "alpha");

  // No RunJob here: if Return in the source field did start a job, the destination would appear.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  fs::remove_all(dst);
  QApplication::sendEvent(form->eSource, &enter);
  EXPECT_FALSE(fs::exists(dst)) << "Enter in the source field starts nothing";
}

TEST_F(EngineWindows, CancelQuestion) {
  // Twelve files of 8 << 20 = 8,388,608 bytes each, enough work for the cancel question to come
  // while copying goes on.
  for (int i = 0; i < 12; ++i) t.sized("src/big" + std::to_string(i), 8 << 20, i);
  form->eSource->setText(QString::fromStdString(src));
  form->eDest->setText(QString::fromStdString(dst));
  form->FormProgress()->SetLockstep(true);  // the job cannot end before the question is asked

  // Answers are taken in order. A single answer covers the one cancel question.
  dialogs->answers = {idNo};
  // Once the window is up, Cancel is pressed once. Answering No lets the job go on, so the last
  // file arrives whole.
  RunJob([&] { form->bSync->click(); }, [&] { form->FormProgress()->bCancelClick(); });
  ASSERT_FALSE(dialogs->shown.empty());
  EXPECT_TRUE(dialogs->shown[0].text.endsWith("DoCancel"));
  EXPECT_EQ(dialogs->shown[0].buttons, DialogButtons::YesNo);
  EXPECT_EQ(finalText, "JobComplete\r\nJobSummary") << "No: the job went on";
  EXPECT_EQ(TempTree::read(dst + "/big11").size(), size_t{8 << 20});

  fs::remove_all(dst);
  dialogs->shown.clear();
  dialogs->answers = {idYes};
  // Answering Yes is followed by a second box, "JobCanceled".
  RunJob([&] { form->bSync->click(); }, [&] { form->FormProgress()->bCancelClick(); });
  std::vector<QString> texts = Shown();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[1], "JobCanceled");
  EXPECT_NE(finalText, "JobComplete");
  size_t copied = 0;
  // Counts the files in the destination whose names start with "big". Fewer than twelve means the
  // job stopped early.
  for (auto& e : fs::directory_iterator(dst)) copied += e.path().filename().string().rfind("big", 0) == 0;
  EXPECT_LT(copied, 12u) << "the job stopped where it was";
}

TEST_F(EngineWindows, ErrorQuestionAnsweredCancel) {
  // A symlink to a path that does not exist cannot be opened. This forces an error box during the
  // copy.
  fs::create_symlink(t.path("nowhere"), src + "/broken");
  t.file("src/z", "z");
  form->eSource->setText(QString::fromStdString(src));
  form->eDest->setText(QString::fromStdString(dst));
  dialogs->answers = {idCancel};
  RunJob([&] { form->bSync->click(); });
  std::vector<QString> texts = Shown();
  ASSERT_GE(texts.size(), 2u);
  // The error box joins "ErrorWhile", "ErrorFileOpen" and the failing path with CR LF, and offers
  // OK and Cancel.
  EXPECT_EQ(texts[0], QString::fromStdString("ErrorWhile\r\nErrorFileOpen\r\n" + src + "/broken"));
  EXPECT_EQ(dialogs->shown[0].buttons, DialogButtons::OKCancel);
  EXPECT_EQ(texts.back(), "JobCanceled");
  // Answering Cancel to an error box stops the job, and CancelFlag stays set afterwards.
  EXPECT_TRUE(CancelFlag);
}

TEST_F(EngineWindows, MassDeletionIsAskedInTheWindow) {
  for (int i = 0; i < 30; ++i) t.file("src/f" + std::to_string(i), "x");
  form->eSource->setText(QString::fromStdString(src));
  form->eDest->setText(QString::fromStdString(dst));
  // The first run copies all 30 files with no question.
  RunJob([&] { form->bSync->click(); });
  // With a mask that matches nothing, a full sync would delete every copy. That is what triggers
  // the mass-deletion question.
  form->eSyncMask->setText("Photos");  // selects nothing: every copy would go
  for (int answer : {idNo, idYes}) {
    SCOPED_TRACE(answer == idYes ? "Yes" : "No");
    dialogs->shown.clear();
    dialogs->answers = {answer};
    RunJob([&] { form->bSync->click(); });
    ASSERT_FALSE(dialogs->shown.empty());
    EXPECT_EQ(dialogs->shown[0].text, QString::fromStdString("AskMassDelete\r\n" + dst));
    EXPECT_EQ(dialogs->shown[0].buttons, DialogButtons::YesNo);
    // The answer No keeps the copies, and Yes lets them be deleted. So f0 exists exactly when the
    // answer was No.
    EXPECT_EQ(fs::exists(dst + "/f0"), answer == idNo);
  }
}

TEST_F(EngineWindows, FreeSpaceMessage) {
  // The destination does not exist yet, but the free-space box still appears, with no icon.
  form->eDest->setText(QString::fromStdString(t.path("not/yet")));
  form->bShowFreeSize->click();
  ASSERT_EQ(dialogs->shown.size(), 1u);
  EXPECT_TRUE(dialogs->shown[0].text.startsWith("DiskFreeSpace ")) << dialogs->shown[0].text.toStdString();
  EXPECT_EQ(dialogs->shown[0].icon, DialogIcon::None);
  // The bare text "x" gets the ErrorPath2 box instead.
  form->eDest->setText("x");
  form->bShowFreeSize->click();
  EXPECT_EQ(dialogs->shown.back().text, "ErrorPath2");
}

TEST_F(EngineWindows, FolderPickersAndHelp) {
  // Pickers return these in order. The empty second result counts as a cancelled picker and leaves
  // the field as it was.
  dialogs->folders = {"/picked/source", ""};
  form->bBrowseSrc->click();
  form->eDest->setText("kept");
  form->bBrowseDest->click();
  EXPECT_EQ(form->eSource->text(), "/picked/source");
  EXPECT_EQ(form->eDest->text(), "kept") << "a cancelled picker changes nothing";
  // The pickers' titles are recorded in the order the pickers were opened.
  EXPECT_EQ(dialogs->browseTitles, (QStringList{"SelectSourceDir", "SelectDestDir"}));

  // With opening made to fail, the help file is still requested once, and then the ErrorOpenHelp
  // box follows.
  dialogs->openSucceeds = false;
  form->nHelpOpen->trigger();
  ASSERT_EQ(dialogs->opened.size(), 1);
  EXPECT_TRUE(dialogs->opened[0].endsWith("Help/index.htm"));
  EXPECT_EQ(dialogs->shown.back().text, "ErrorOpenHelp");
}

TEST_F(EngineWindows, DeleteByMask) {
  // Three files match "*.tmp". "folder.tmp" is a folder with a matching name, and "linked" is a
  // link to a folder outside the tree.
  t.file("clean/a.tmp", "12345");
  t.file("clean/keep.txt", "x");
  t.file("clean/sub/b.tmp", "123");
  t.file("clean/sub/c.tmp", "1234567");
  t.dir("clean/folder.tmp");
  // Only what lies below the folder itself: a linked folder is not walked into.
  t.file("elsewhere/not-mine.tmp", "someone else's");
  fs::create_directory_symlink(t.path("elsewhere"), t.path("clean/linked"));
  form->PageCtrl->setCurrentIndex(1);
  form->eFilterPath->setText(QString::fromStdString(t.path("clean")));
  form->eMask->setText("*.tmp");

  // Answering No to "delete them all" fills the list with no row selected.
  dialogs->answers = {idNo};  // "delete them all?" No: the user picks rows
  form->bFilterSelect->click();
  // The three rows are a.tmp and the two .tmp files in sub. The folder and the file reached
  // through the link are not listed.
  ASSERT_EQ(form->lbFiles->count(), 3) << "no folder is ever a row";
  EXPECT_EQ(form->lFilesCount->text(), "TotalFilesOf") << "the key stands for its text: no conversions";
  EXPECT_TRUE(form->lbFiles->selectedItems().isEmpty());

  // Two rows selected; one of them vanishes before the walk reaches it.
  form->PopupDeleteFilesPopup();
  EXPECT_TRUE(form->nSelectAll->isEnabled());
  EXPECT_FALSE(form->nDeleteSelected->isEnabled()) << "nothing selected yet";
  // The rows are taken by position, so the test does not depend on the order in which they are
  // listed.
  QString gone = form->lbFiles->item(0)->text();
  QString deleted = form->lbFiles->item(1)->text();
  QString untouched = form->lbFiles->item(2)->text();
  form->lbFiles->item(0)->setSelected(true);
  form->lbFiles->item(1)->setSelected(true);
  form->PopupDeleteFilesPopup();
  EXPECT_TRUE(form->nDeleteSelected->isEnabled());
  // The first selected file is removed behind the window's back, so deleting it fails.
  fs::remove(gone.toStdString());
  dialogs->answers = {idOK, idOK};  // "all selected will be deleted", then the error box
  form->nDeleteSelected->trigger();

  std::vector<QString> texts = Shown();
  // The failed deletion is reported last, naming the vanished row.
  EXPECT_EQ(texts.back(), "ErrorDeleteFile\r\n" + gone);
  EXPECT_FALSE(fs::exists(deleted.toStdString()));
  // The deleted row leaves the list. The failed row and the unselected row stay, in their order.
  ASSERT_EQ(form->lbFiles->count(), 2);
  EXPECT_EQ(form->lbFiles->item(0)->text(), gone) << "a row that failed stays";
  EXPECT_EQ(form->lbFiles->item(1)->text(), untouched);
  EXPECT_TRUE(fs::exists(untouched.toStdString()));

  // Yes to "delete all", Cancel at the warning: nothing deleted, all rows selected.
  dialogs->answers = {idYes, idCancel};
  form->bFilterSelect->click();
  ASSERT_EQ(form->lbFiles->count(), 1) << "only the untouched file is left to find";
  EXPECT_EQ(form->lbFiles->selectedItems().size(), 1);
  EXPECT_TRUE(fs::exists(untouched.toStdString()));
  // The file reached only through the link survives every run.
  EXPECT_TRUE(fs::exists(t.path("elsewhere/not-mine.tmp")));
}

TEST_F(EngineWindows, DeleteByMaskCountLine) {
  TempTree lang;
  // TotalFilesOf gets a count and a formatted size. Here 5 + 3 bytes gives "2 files, 8 Bytes".
  LangSetFile(lang.file("english", "[Strings]\nTotalFilesOf=%d files, %s\n"));
  t.file("clean/a.tmp", "12345");
  t.file("clean/b.tmp", "123");
  form->eFilterPath->setText(QString::fromStdString(t.path("clean")));
  form->eMask->setText("*.tmp");
  dialogs->answers = {idNo};
  form->bFilterSelect->click();
  EXPECT_EQ(form->lFilesCount->text(), "2 files, 8 Bytes");
  form->lbFiles->item(0)->setSelected(true);
  QString left = form->lbFiles->item(1)->text();
  dialogs->answers = {idOK};
  // Only one row is selected. The count line then shows the remaining row's size, which is read
  // from disk because the test does not fix which file is left.
  form->nDeleteSelectedClick();
  EXPECT_EQ(form->lFilesCount->text(),
            QString("1 files, %1 Bytes").arg(fs::file_size(left.toStdString())));

  form->eMask->setText("*.none");
  dialogs->shown.clear();
  // A mask that matches nothing shows zero files, asks nothing, and leaves both popup items
  // disabled.
  form->bFilterSelect->click();
  EXPECT_EQ(form->lFilesCount->text(), "0 files, 0 Bytes");
  EXPECT_TRUE(dialogs->shown.empty()) << "no question when nothing matched";
  form->PopupDeleteFilesPopup();
  EXPECT_FALSE(form->nSelectAll->isEnabled());
  EXPECT_FALSE(form->nDeleteSelected->isEnabled());

  form->eFilterPath->setText(QString::fromStdString(t.path("missing")));
  // A missing folder is refused with an ErrorPath box naming it.
  form->bFilterSelect->click();
  EXPECT_EQ(dialogs->shown.back().text, QString::fromStdString("ErrorPath " + t.path("missing")));
}

TEST_F(EngineWindows, FormTranslation) {
  TempTree lang;
  // The section and keys are written in lower case, but they still reach lSource, bSync and the
  // other controls, so matching ignores case.
  LangSetFile(lang.file("fixture",
                        "[formmain]\n"
                        "formcaption=Translated caption\n"
                        "lsource=Source/nfolder\n"
                        "bsync=Start/nnow\n"
                        "cbfullsync=Mirror\n"
                        "esyncmask=*.txt\n"
                        "tabsheet2=Clean-up\n"
                        "[FormMain_MainMenu]\n"
                        "nFile=File\n"
                        "nExit=Quit\n"
                        "nHelp=Help\n"
                        "nHelp_HasSubMenu=true\n"
                        "nHelpOpen=Contents\n"
                        "[FormMain_PopupDeleteFiles]\n"
                        "nSelectAll=Select all\n"));
  auto translated = std::make_unique<TFormMain>();
  // The caption is set after the translation runs, so formcaption has no effect on this window.
  EXPECT_EQ(translated->windowTitle(), "Dublora v2.1 RC3") << "the caption is set after the translation";
  // In a label, "/n" becomes a CR LF line break. In a button it stays as written.
  EXPECT_EQ(translated->findChild<QLabel*>("lSource")->text(), "Source\r\nfolder") << "a label unescapes";
  EXPECT_EQ(translated->bSync->text(), "Start/nnow") << "a button keeps /n";
  EXPECT_EQ(translated->cbFullSync->text(), "Mirror");
  // A check box is sized to the width of its new text plus 20.
  EXPECT_EQ(translated->cbFullSync->width(),
            QFontMetrics(translated->font()).horizontalAdvance("Mirror") + 20);
  EXPECT_EQ(translated->eSyncMask->text(), "*.txt");
  EXPECT_EQ(translated->PageCtrl->tabText(1), "Clean-up");
  // Menu captions also get an Alt letter ("&"), which the comparison leaves out.
  auto caption = [](QAction* a) { return a->text().remove('&'); };
  // The file has no nFile_HasSubMenu, so the items under nFile keep their design-time captions.
  EXPECT_EQ(caption(translated->nExit), QString::fromUtf8("Выход")) << "no _HasSubMenu: sub-items keep their text";
  // "true" does not count as an integer, so the items under nHelp keep their design-time captions.
  EXPECT_EQ(caption(translated->nHelpOpen), QString::fromUtf8("Справка")) << "\"true\" is no integer";
  EXPECT_EQ(caption(translated->nSelectAll), "Select all");
  EXPECT_TRUE(translated->nExit->text().contains('&')) << "Alt and a letter choose it";
  translated.reset();

  // Here nFile_HasSubMenu=1 turns translation on for nExit, while nHelp_HasSubMenu=0 leaves nAbout
  // with its design-time caption.
  LangSetFile(lang.file("fixture2",
                        "[FormMain_MainMenu]\nnFile_HasSubMenu=1\nnExit=Quit\nnHelp_HasSubMenu=0\nnAbout=About\n"));
  translated = std::make_unique<TFormMain>();
  EXPECT_EQ(caption(translated->nExit), "Quit");
  EXPECT_EQ(caption(translated->nAbout), QString::fromUtf8("О программе"));
}

TEST_F(EngineWindows, TranslationLeavesNegativeTagAlone) {
  TempTree lang;
  // LangApplyToForm is applied to a bare widget: the section is its object name, and the keys are
  // its children's names.
  LangSetFile(lang.file("fixture", "[Probe]\nFormCaption=Probe!\nkeep=changed\nchange=changed\nbox=changed\n"));
  QWidget probe;
  probe.setObjectName("Probe");
  auto* keep = new QLabel("design", &probe);
  keep->setObjectName("keep");
  // A Tag property of -1 excludes the widget from translation, even though the file has an entry
  // for it.
  keep->setProperty("Tag", -1);
  auto* change = new QLabel("design/nline", &probe);
  change->setObjectName("change");
  auto* box = new QCheckBox("", &probe);
  box->setObjectName("box");
  LangApplyToForm(&probe);
  EXPECT_EQ(probe.windowTitle(), "Probe!");
  EXPECT_EQ(keep->text(), "design");
  EXPECT_EQ(change->text(), "changed");
  EXPECT_EQ(box->text(), "") << "an empty caption is not looked up";
  // A check box with an empty caption is still resized: its text width 0 plus 20.
  EXPECT_EQ(box->width(), 20);

  // The language file now points to a path that does not exist, so there are no entries at all.
  LangSetFile(lang.path("absent"));
  auto* label = new QLabel("one/ntwo", &probe);
  label->setObjectName("fresh");
  LangApplyToForm(&probe);
  // Turning "/n" into a line break does not depend on finding an entry.
  EXPECT_EQ(label->text(), "one\r\ntwo") << "a design text with /n breaks without any entry";
}

TEST_F(EngineWindows, AboutBox) {
  TFormAbout box(form.get());
  box.ProductName->setText("Dublora v2.1 RC3");
  // The mail link has the product name as its subject, with the blanks written as they are.
  box.EMailClick();
  ASSERT_EQ(dialogs->opened.size(), 1);
  EXPECT_TRUE(dialogs->opened[0].startsWith("mailto:"));
  EXPECT_TRUE(dialogs->opened[0].endsWith("?subject=Dublora v2.1 RC3")) << "blanks stay unencoded";
  box.Label3Click();
  EXPECT_TRUE(dialogs->opened[1].startsWith("https://"));
  // The zero-time single shot runs inside exec()'s own loop, so Escape reaches the open dialog and
  // rejects it.
  QTimer::singleShot(0, &box, [&box] { QTest::keyClick(&box, Qt::Key_Escape); });
  EXPECT_EQ(box.exec(), QDialog::Rejected);
}

TEST_F(EngineWindows, EndOfJobTonesUnlessQuiet) {
  std::vector<std::pair<int, int>> tones;
  // The recorder stands in for the speaker, collecting each tone's frequency and length.
  platform::SetToneRecorder([&](int hz, int ms) { tones.emplace_back(hz, ms); });
  t.file("src/a", "a");
  form->eSource->setText(QString::fromStdString(src));
  form->eDest->setText(QString::fromStdString(dst));
  NoBeep = false;
  RunJob([&] { form->bSync->click(); });
  // With NoBeep off, a finished job plays three 100 ms tones, rising from 1000 to 3000 Hz.
  EXPECT_EQ(tones, (std::vector<std::pair<int, int>>{{1000, 100}, {2000, 100}, {3000, 100}}));
  tones.clear();
  NoBeep = true;
  RunJob([&] { form->bSync->click(); });
  EXPECT_TRUE(tones.empty());
  // The recorder is removed so no later test calls into this test's vector.
  platform::SetToneRecorder(nullptr);
}

TEST_F(EngineWindows, MinimizedFlagMinimisesTheProgressWindow) {
  t.file("src/a", "a");
  form->eSource->setText(QString::fromStdString(src));
  form->eDest->setText(QString::fromStdString(dst));
  for (bool minimized : {true, false}) {
    SCOPED_TRACE(minimized ? "with t" : "without t");
    Minimized = minimized;
    bool seenMinimized = false;
    TFormProgress* p = form->FormProgress();
    QTimer watch;
    watch.setInterval(1);
    // Every millisecond, this records whether the progress window has ever been visible while
    // minimized during the run.
    QObject::connect(&watch, &QTimer::timeout, [&] { seenMinimized |= p->isVisible() && p->isMinimized(); });
    watch.start();
    RunJob([&] { form->bSync->click(); });
    EXPECT_EQ(seenMinimized, minimized);
  }
  Minimized = false;
}

TEST_F(EngineWindows, DeleteByMaskTakesManyFilesInOneWalkAndKeepsReadOnlyOnes) {
  const int n = 20000;
  // 20000 matching files, plus one with read-only permissions (0444).
  for (int i = 0; i < n; ++i) t.file("many/f" + std::to_string(i) + ".tmp");
  std::string locked = t.file("many/locked.tmp", "keep me");
  fs::permissions(locked, fs::perms(0444));
  form->PageCtrl->setCurrentIndex(1);
  form->cbUseRecycleBin->setChecked(false);
  form->eFilterPath->setText(QString::fromStdString(t.path("many")));
  form->eMask->setText("*.tmp");
  // Answers in order: delete all, confirm, and acknowledge the error box for the read-only file.
  dialogs->answers = {idYes, idOK, idOK};  // delete them all; sure; the read-only file's error box
  form->bFilterSelect->click();
  // Every other file was removed in one pass. Only the read-only file stays listed and on disk.
  ASSERT_EQ(form->lbFiles->count(), 1) << "only the read-only file is left";
  EXPECT_EQ(form->lbFiles->item(0)->text(), QString::fromStdString(locked));
  EXPECT_EQ(dialogs->shown.back().text, QString::fromStdString("ErrorDeleteFile\r\n" + locked));
  EXPECT_TRUE(fs::exists(locked));
  EXPECT_FALSE(fs::exists(t.path("many/f0.tmp")));
  EXPECT_FALSE(fs::exists(t.path("many/f19999.tmp")));
}

TEST_F(EngineWindows, PreviewButtonRunsTheJobChangingNothing) {
  t.file("src/a.txt", "alpha");
  form->eSource->setText(QString::fromStdString(src));
  form->eDest->setText(QString::fromStdString(dst));
  // Without FormActivate the log is not started, and the preview lines checked below would not be
  // written.
  form->FormActivate();  // starts the log
  RunJob([&] { form->bPreview->click(); });
  // The preview walks the job and logs each step, but creates nothing, not even the destination
  // folder.
  EXPECT_FALSE(fs::exists(dst)) << "not even the destination folder is made";
  std::vector<std::string> log = LogLines(logFile);
  EXPECT_NE(std::find(log.begin(), log.end(), "Copy " + src + "/a.txt"), log.end());
  EXPECT_EQ(log.back(), "Preview ended: nothing was changed.");
  // Then the real run, from the same controls.
  RunJob([&] { form->bSync->click(); });
  EXPECT_EQ(TempTree::read(dst + "/a.txt"), "alpha");
}

TEST_F(EngineWindows, StandardButtonsSpeakTheInterfaceLanguage) {
  // The distribution folder must be given by this variable. Without it the test fails here.
  const char* dist = std::getenv("DUBLORA_DIST_DIR");
  ASSERT_NE(dist, nullptr);
  LangSetFile(std::string(dist) + "/Languages/russian");
  // This installs the toolkit's own translation, so QMessageBox's standard buttons take the chosen
  // language.
  LangInstallToolkitTranslation();
  // The toolkit's own texts: the standard buttons of every box, the pickers.
  QMessageBox box(QMessageBox::Question, "Dublora", "?", QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text().remove('&'), QString::fromUtf8("Отмена"));
  EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove('&'), QString::fromUtf8("Да"));
}

TEST_F(EngineWindows, LogLinesReachTheLogBox) {
  // The command line holds only the program name, so activation starts the log but runs no job.
  form->SetCommandLine({"dublora"}, "dublora");
  form->FormActivate();
  LogWrite("a line from the window's thread");
  // A line logged from another thread reaches the box through the window's event loop, so the test
  // waits for it.
  std::thread worker([] { LogWrite("a line from another thread"); });
  worker.join();
  // Waits for up to 500 × 10 ms = 5 s.
  for (int i = 0; i < 500 && !form->mLog->toPlainText().contains("a line from another thread"); ++i)
    QTest::qWait(10);
  QString text = form->mLog->toPlainText();
  EXPECT_LT(text.indexOf("Started"), text.indexOf("a line from the window's thread"));
  EXPECT_LT(text.indexOf("a line from the window's thread"), text.indexOf("a line from another thread"));
  form->FormActivate();
  // A second activation does not start the log again.
  EXPECT_EQ(form->mLog->toPlainText().count("Started"), 1) << "a later activation does nothing";
}

namespace {

// A log box on `memo` that is the log's window while it lives.
struct ScopedLogBox {
  // The box stays attached to the log until this object goes out of scope. The destructor detaches
  // it before the box is destroyed.
  explicit ScopedLogBox(QPlainTextEdit* memo) : box(memo) {}
  ~ScopedLogBox() { LogDetachWindow(&box); }
  LogBox box;
};

// What the box must show: every line appended by itself under the window rule,
// without its CR, as the box shows lines.
template <class Text>
void AppendShown(Text& text, Text line, int limit) {
  // The box shows LF without the CR, so every CR is removed first. The expected text is then built
  // with the same AppendToLogText rule and limit as the box uses.
  line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
  AppendToLogText(text, line, limit);
}

// The log file's lines, each with its CR LF.
std::vector<std::string> FileLines(const std::string& text) {
  // Splits at each CR LF and keeps it with its line. Text after the last CR LF is dropped:
  // "a\r\nb\r\nc" gives {"a\r\n", "b\r\n"}.
  std::vector<std::string> lines;
  for (size_t pos = 0, end; (end = text.find("\r\n", pos)) != std::string::npos; pos = end + 2)
    lines.push_back(text.substr(pos, end + 2 - pos));
  return lines;
}

// A line that takes `shown` characters in the box.
std::string LineOf(char c, int shown) { return std::string(static_cast<size_t>(shown - 1), c) + "\r\n"; }

}  // namespace

TEST_F(EngineWindows, LogBoxKeepsTheWindowRuleWhateverTheBatches) {
  struct Batch {
    std::vector<std::string> lines;
    bool clearFirst = false;  // the start operation empties the box
  };
  std::vector<std::string> many, cyrillic;
  // 400 lines whose shown lengths cycle from 37 to 86, with their letters cycling through the
  // alphabet.
  for (int i = 0; i < 400; ++i) many.push_back(LineOf(static_cast<char>('a' + i % 26), 37 + i % 50));
  // Cyrillic text takes more bytes than characters, so this case shows whether the limit counts
  // UTF-16 units.
  for (int i = 0; i < 60; ++i) cyrillic.push_back("Копирование файла №" + std::to_string(i) + " «" + std::string(i, 'x') + "»\r\n");
  std::vector<Batch> oneByOne;
  for (const std::string& line : many) oneByOne.push_back({{line}});
  struct Case {
    const char* name;
    int limit;
    std::vector<Batch> batches;  // the box is flushed after each
  } cases[] = {
      {"a box holding exactly the limit is not cut", 3000,
       {{{LineOf('a', 1000), LineOf('b', 1000), LineOf('c', 1000), LineOf('d', 10)}}}},
      {"one character more and the first 1023 go before the next line", 3000,
       {{{LineOf('a', 1000), LineOf('b', 1000), LineOf('c', 1001), LineOf('d', 10)}}}},
      {"a batch far over the limit shows only its tail", 5000, {{many}}},
      {"the same lines flushed one by one", 5000, oneByOne},
      {"cuts reach through the old text into the batch", 2500,
       {{{LineOf('a', 2000)}}, {{LineOf('b', 600), LineOf('c', 1500), LineOf('d', 40)}}}},
      {"a limit below the cut empties the box before the next line", 100,
       {{{LineOf('a', 150), LineOf('b', 20)}}, {{LineOf('c', 20), LineOf('d', 90), LineOf('e', 5)}}}},
      {"a box emptied between batches starts again from nothing", 3000,
       {{{LineOf('a', 2990), LineOf('b', 20)}}, {{LineOf('c', 100)}, true}, {{LineOf('d', 2950)}}}},
      {"characters, not bytes, count", 2000, {{cyrillic}}},
  };
  // A new memo and box for each case, so no case inherits text from another.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QPlainTextEdit memo;
    LogBox box(&memo);
    std::u16string expected;  // UTF-16 code units, as the box counts them
    for (const Batch& batch : c.batches) {
      // The start of a job empties the box. The expectation is emptied with it.
      if (batch.clearFirst) {
        memo.clear();
        expected.clear();
      }
      for (const std::string& line : batch.lines) {
        // Each line goes to the box and to the expected text in the same order.
        box.Deliver(line, c.limit);
        AppendShown(expected, QString::fromStdString(line).toStdU16String(), c.limit);
      }
      // The box is compared only after a flush, once per batch.
      box.FlushNow();
      ASSERT_EQ(memo.toPlainText(), QString::fromStdU16String(expected));
    }
  }
}

TEST_F(EngineWindows, LogLinesFromAWorkerKeepUpWithTheBox) {
  QPlainTextEdit memo;
  ScopedLogBox sink(&memo);
  constexpr int kLimit = 5000;
  const std::string file = t.path("box.log");
  // The box is given as the log's window, with the file and the limit it uses when showing lines.
  LogInit(&sink.box, file, true, kLimit);
  int changes = 0;
  // Counts every change to the memo's document, to measure how often the box redraws.
  QObject::connect(memo.document(), &QTextDocument::contentsChange, [&] { ++changes; });
  const auto started = std::chrono::steady_clock::now();
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int i = 0; i < 10000; ++i) LogWrite("Copy " + src + "/folder" + std::to_string(i % 7) + "/file" + std::to_string(i));
    done = true;
  });
  while (!done) QTest::qWait(1);  // the window's thread keeps showing lines meanwhile
  worker.join();

  std::string expected;
  // The expectation is rebuilt from the log file's lines, in their order, with the same limit.
  for (const std::string& line : FileLines(TempTree::read(file))) AppendShown(expected, line, kLimit);
  // Makes sure the file ends with the worker's last line, so the comparison covers the whole run.
  ASSERT_TRUE(expected.ends_with("file9999\n"));
  // No flush asked for: the box catches up on its own.
  for (int i = 0; i < 200 && memo.toPlainText().toStdString() != expected; ++i) QTest::qWait(10);
  EXPECT_EQ(memo.toPlainText().toStdString(), expected);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  // The number of changes may not exceed the elapsed time divided by the flush interval, plus 2.
  // Lines that arrive within one interval must land in a single change.
  EXPECT_LE(changes, ms.count() / LogBox::kFlushInterval.count() + 2) << "lines that come together are shown together";
}

TEST_F(EngineWindows, EveryLineOfALargeJobReachesTheLogBox) {
  // 20000 one-byte files in 40 folders of 500 each (i / 500 gives 0 to 39).
  for (int i = 0; i < 20000; ++i) t.file("src/d" + std::to_string(i / 500) + "/f" + std::to_string(i), "x");
  form->eSource->setText(QString::fromStdString(src));
  form->eDest->setText(QString::fromStdString(dst));
  ScopedLogBox sink(form->mLog);
  const std::string file = t.path("job.log");
  // The limit is far above the job's output, so the box must hold every line.
  LogInit(&sink.box, file, true, 100'000'000);  // room for the whole job
  sink.box.FlushNow();  // "Started" is shown before anyone can press the button
  // What the box and the log file hold when the job ends, before the window is left.
  QString boxAtEnd;
  std::string fileAtEnd;
  // Runs before the progress window is left. The box is flushed, then the box and the file are
  // read at the same moment.
  form->FormProgress()->SetBeforeEnd([&] {
    sink.box.FlushNow();
    boxAtEnd = form->mLog->toPlainText();
    fileAtEnd = TempTree::read(file);
  });
  RunJob([&] { form->bSync->click(); });
  EXPECT_EQ(finalText, "JobComplete\r\nJobSummary");

  // The start operation empties the box and then logs "Synchronization ...".
  constexpr size_t kStamp = 22;  // "(yyyy-mm-dd) hh-nn-ss "
  std::vector<std::string> lines = FileLines(fileAtEnd);
  // Finds the first line whose text after the stamp starts with "Synchronization ".
  auto first = std::find_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.compare(kStamp, 16, "Synchronization ") == 0; });
  ASSERT_NE(first, lines.end());
  // Lines logged before the job are dropped, because starting the job emptied the box.
  lines.erase(lines.begin(), first);
  ASSERT_GT(lines.size(), 20000u);
  // Splitting at LF leaves one empty piece after the final line break.
  QStringList shown = boxAtEnd.split('\n');
  ASSERT_EQ(shown.takeLast(), "") << "the last line ends with its line break";
  ASSERT_EQ(static_cast<size_t>(shown.size()), lines.size());
  for (size_t i = 0; i < lines.size(); ++i)
    ASSERT_EQ(shown[static_cast<qsizetype>(i)].toStdString() + "\r\n", lines[i]) << "line " << i;
  EXPECT_TRUE(lines.back().ends_with(" Completed.\r\n")) << lines.back();
}

TEST_F(EngineWindows, ProgressWindowShowsTheLatestStateOnceSeen) {
  TempTree lang;
  // SizeOf prints the copied and the total megabytes with two decimals.
  LangSetFile(lang.file("english", "[Strings]\nSizeOf=%.2f of %.2f MB\n"));
  TFormProgress* p = form->FormProgress();
  auto post = [p](int code, std::string line1, std::string line2, int percent = 0, int64_t bytes = 0) {
    ProgressMessage m;
    m.code = code;
    m.line1 = std::move(line1);
    m.line2 = std::move(line2);
    m.percent = percent;
    m.bytesCopied = bytes;
    p->HandleProgressMessage(m);
  };
  auto settles = [p](const QString& text) {
    for (int i = 0; i < 100 && p->lProgressText->text() != text; ++i) QTest::qWait(10);
    return p->lProgressText->text() == text;
  };
  // TotalSize is 4 << 20 bytes, 4 MB, so 2 << 20 copied shows as "2.00 of 4.00 MB".
  TotalSize = 4 << 20;

  post(pmStatus, "Copying", "/hidden/one");
  post(pmProgress, "", "", 50, 2 << 20);
  post(pmStatus, "Copying", "/hidden/two");
  // Messages posted while the window is hidden change nothing visible yet.
  EXPECT_EQ(p->lProgressText->text(), "") << "nobody sees a hidden window";
  p->show();
  // Showing the window applies only the latest state: the second path, 50 % and the size line.
  EXPECT_EQ(p->lProgressText->text(), "Copying\r\n/hidden/two");
  EXPECT_EQ(p->Gauge1->value(), 50);
  EXPECT_EQ(p->lReadAll->text(), "2.00 of 4.00 MB");

  post(pmStatus, "Copying", "/seen/one");
  post(pmStatus, "Checking", "/seen/two");
  // Waits for up to 100 × 10 ms for the last of two quick messages to show.
  EXPECT_TRUE(settles("Checking\r\n/seen/two")) << "the last of a quick run shows";

  p->showMinimized();
  post(pmStatus, "Deleting", "/minimised");
  QTest::qWait(250);
  // A minimized window is not updated, even after 250 ms.
  EXPECT_EQ(p->lProgressText->text(), "Checking\r\n/seen/two");
  p->showNormal();
  // Restoring the window applies the pending message at once.
  EXPECT_EQ(p->lProgressText->text(), "Deleting\r\n/minimised");

  // The question names the latest lines, shown or not.
  p->showMinimized();
  post(pmStatus, "Copying", "/latest");
  dialogs->answers = {idNo};
  post(pmCancelAsk, "", "");
  ASSERT_FALSE(dialogs->shown.empty());
  // The cancel question puts the latest two lines before "DoCancel", even though the window never
  // showed them.
  EXPECT_EQ(dialogs->shown.back().text, "Copying\r\n/latest\r\nDoCancel");
  p->hide();
  // TotalSize is reset so the job below computes its own total.
  TotalSize = 0;

  // A job watched by nobody still ends on its final state.
  t.sized("src/a", 1 << 20, 1);
  t.sized("src/b", 1 << 20, 2);
  form->eSource->setText(QString::fromStdString(src));
  form->eDest->setText(QString::fromStdString(dst));
  // The job runs in a minimized progress window, and its final state must still appear.
  Minimized = true;
  RunJob([&] { form->bSync->click(); });
  EXPECT_EQ(finalGauge, 100);
  EXPECT_EQ(finalText, "JobComplete\r\nJobSummary");
  // Two files of 1 << 20 bytes each make "2.00 of 2.00 MB".
  EXPECT_EQ(p->lReadAll->text(), "2.00 of 2.00 MB");
  EXPECT_TRUE(p->lTime->text().startsWith("Time 0:00:")) << p->lTime->text().toStdString();
}

TEST_F(EngineWindows, LanguageMenuSavesTheChoiceForTheNextStart) {
  const char* dist = std::getenv("DUBLORA_DIST_DIR");
  ASSERT_NE(dist, nullptr);
  TempTree home;
  // The language files are copied into a temporary home so the window can list them and write a
  // config beside them.
  fs::copy(fs::path(dist) / "Languages", home.path("Languages"), fs::copy_options::recursive);
  const std::string config =
      home.file("config.ini", "; chosen in the menu\r\n[Main]\r\nLanguage=russian\r\n[Window]\r\nLeft=10\r\n");
  // Reads a key from a language file's Strings section, unescaped, to get the exact text a box
  // should show.
  auto text = [&](const char* language, const char* key) {
    IniTable table;
    table.Load(home.path(std::string("Languages/") + language));
    return QString::fromStdString(Unescape(table.Read("Strings", key, "")));
  };
  LangSetFile(home.path("Languages/russian"));
  // The window is given the temporary home as its folder, so the menu is built from that home's
  // Languages and config.ini.
  auto window = std::make_unique<TFormMain>(home.root() + "/");
  QMenu* menu = window->nLanguage;
  auto items = [&] {
    QStringList shown;
    // Each item's caption without "&", with " *" appended when its item is checked.
    for (QAction* a : menu->actions()) shown << a->text().remove('&') + (a->isChecked() ? " *" : "");
    return shown;
  };
  EXPECT_EQ(menu->menuAction()->text().remove('&'), QString::fromUtf8("Язык"));
  ASSERT_EQ(items(), (QStringList{"English", QString::fromUtf8("Русский *")}));
  EXPECT_TRUE(menu->actions()[0]->text().contains('&')) << "Alt and a letter choose it";

  // A portable copy: config.ini beside the programs, every other line kept.
  menu->actions()[0]->trigger();
  EXPECT_EQ(items(), (QStringList{"English *", QString::fromUtf8("Русский")}));
  EXPECT_EQ(TempTree::read(config), "; chosen in the menu\r\n[Main]\r\nLanguage=english\r\n[Window]\r\nLeft=10\r\n");
  ASSERT_EQ(dialogs->shown.size(), 1u);
  // The confirmation is shown in the language just chosen.
  EXPECT_EQ(dialogs->shown[0].text, text("english", "LanguageChanged")) << "told in the language chosen";
  // The current language stays russian for the open windows.
  EXPECT_EQ(LangName(), "russian") << "the open windows keep theirs until the next start";

  // An installed copy, whose config.ini is not the user's to write: the user's own
  // file is. Where even that cannot be written, the box says why and the check
  // stays on the language saved.
  fs::remove(config);
  // The config path is now a folder, so writing the config next to the programs fails, and the
  // user's own config is used instead.
  fs::create_directory(config);
  struct UserConfigHome {
    // Keeps the previous value. The destructor puts it back, or unsets the variable if there was
    // none.
    const std::string outer = platform::GetEnv("XDG_CONFIG_HOME");
    explicit UserConfigHome(const std::string& dir) { setenv("XDG_CONFIG_HOME", dir.c_str(), 1); }
    ~UserConfigHome() { outer.empty() ? unsetenv("XDG_CONFIG_HOME") : setenv("XDG_CONFIG_HOME", outer.c_str(), 1); }
  } configHome(home.path("cfg"));
  // The user's config path is made a folder as well, so this write fails too.
  const std::string user = home.dir("cfg/dublora/config.ini");
  menu->actions()[1]->trigger();
  // Both writes failed, so the check stays on English, the language saved last.
  EXPECT_EQ(items(), (QStringList{"English *", QString::fromUtf8("Русский")}));
  ASSERT_EQ(dialogs->shown.size(), 2u);
  EXPECT_EQ(dialogs->shown[1].icon, DialogIcon::Error);
  // The error box gives the ErrorSaveSettings text, then the user's config path on its own line.
  EXPECT_TRUE(dialogs->shown[1].text.startsWith(text("russian", "ErrorSaveSettings") + "\r\n" +
                                                QString::fromStdString(user)))
      << dialogs->shown[1].text.toStdString();

  // With the folder gone, the user's config can now be created.
  fs::remove(user);
  menu->actions()[1]->trigger();
  EXPECT_EQ(items(), (QStringList{"English", QString::fromUtf8("Русский *")}));
  // A newly written user config holds just the Main section, with LF line endings.
  EXPECT_EQ(TempTree::read(user), "[Main]\nLanguage=russian\n");
  ASSERT_EQ(dialogs->shown.size(), 3u);
  EXPECT_EQ(dialogs->shown[2].text, text("russian", "LanguageChanged"));
}
