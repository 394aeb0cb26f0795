// Grabs the windows as pictures for the documentation, in the language given:
//   dublora-screenshots OUTPUT_DIR LANGUAGE_FILE SUFFIX
// Runs on the offscreen platform; nothing is shown and nothing is run.
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTabWidget>
#include <QTimer>

#include "common/Form_About.h"
#include "common/MyLanguage.h"
#include "common/TextUtils.h"
#include "engine/Form_Main.h"
#include "engine/Form_Progress.h"
#include "engine/ShowError.h"
#include "shell/ShellForm_Edit.h"
#include "shell/ShellForm_Main.h"
#include "shell/TaskList.h"

using namespace dublora;

// Showing the widget and then processing pending events lets layout and painting finish before
// grab() renders it; save() picks the image format from the file's extension.
static void Save(QWidget* w, const QString& file) {
  w->show();
  QApplication::processEvents();
  w->grab().save(file);
}

int main(int argc, char** argv) {
  // With fewer than three arguments the program exits with code 2 before any Qt object is created.
  if (argc < 4) return 2;
  // The platform is chosen when QApplication is constructed, so this variable must be set before
  // the next line to take effect.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QString out = argv[1], suffix = argv[3];
  // The language file is set before any form is built and before any LangStr call, so every
  // caption and message comes from it.
  LangSetFile(argv[2]);

  TFormMain form;
  form.show();
  QApplication::processEvents();  // the first activation starts the log; the log box is filled below
  form.eSource->setText("/home/anna/Documents");
  form.eDest->setText("/media/backup/Documents");
  form.eExcludeMask->setText(".tmp;/cache/");
  form.mLog->setPlainText(
      "(2026-12-16) 21-00-02 Started\n(2026-12-16) 21-00-04 Synchronization /home/anna/Documents -> "
      "/media/backup/Documents\n(2026-12-16) 21-00-04 Scaning source...\n(2026-12-16) 21-00-05 Copy "
      "/home/anna/Documents/report.odt\n(2026-12-16) 21-00-05 Update /media/backup/Documents/budget.ods\n"
      "(2026-12-16) 21-00-06 Completed.\n");
  Save(&form, out + "/engine-sync-" + suffix + ".png");
  // Switching the main form to its second tab means the delete page is grabbed from the same
  // window with its own fields filled in.
  form.PageCtrl->setCurrentIndex(1);
  form.eFilterPath->setText("/home/anna/Projects");
  form.eMask->setText("*.tmp");
  for (const char* f : {"/home/anna/Projects/site/build/a.tmp", "/home/anna/Projects/site/cache/b.tmp",
                        "/home/anna/Projects/notes/~draft.tmp"})
    form.lbFiles->addItem(f);
  // The count is passed as an int64_t and the size as a ready-made string to fill the two
  // placeholders of the TotalFilesOf text.
  form.lFilesCount->setText(QString::fromStdString(FormatText(LangStr("TotalFilesOf"), {int64_t{3}, std::string("1.25 MB")})));
  Save(&form, out + "/engine-delete-" + suffix + ".png");

  // The progress window comes from the main form, and each of its fields is filled by hand, with
  // the gauge at 42.
  TFormProgress* p = form.FormProgress();
  p->lProgressText->setText(QString::fromStdString(LangStr("Copying") + "\n/home/anna/Documents/photos/2026/IMG_0412.jpg"));
  p->Gauge1->setValue(42);
  p->lReadAll->setText(QString::fromStdString(FormatText(LangStr("SizeOf"), {812.44, 2048.0})));
  p->lTime->setText(QString::fromStdString(LangStr("Time")) + " 0:01:37");
  Save(p, out + "/engine-progress-" + suffix + ".png");

  TFormAbout about(&form);
  about.ProductName->setText(kEngineVersion);
  Save(&about, out + "/about-" + suffix + ".png");

  // The batch shell with a small night list, and its task editor.
  TShellForm shell("/opt/dublora/");
  struct Row {
    const char *comment, *source, *dest, *exclude;
    int prec;
  } rows[] = {
      {"Documents", "/home/anna/Documents", "/media/backup/Documents", "", 1},
      {"Photos", "/home/anna/Pictures", "/media/backup/Pictures", ".tmp;/thumbnails/", 2},
      {"Projects", "/home/anna/Projects", "/mnt/nas/projects", "/build/;.o", 0},
  };
  for (const Row& r : rows) {
    // Each task starts from DefaultTask(), so any field not set here keeps its default; every task
    // also gets NoBeep set.
    TTaskRec task = DefaultTask();
    SetText(task.Comment, r.comment);
    SetText(task.Source, r.source);
    SetText(task.Dest, r.dest);
    SetText(task.ExcludeMask, r.exclude);
    task.PrecMin = r.prec;
    SetFlag(task.NoBeep, true);
    shell.List.AddTask(task);
  }
  shell.ListFileName = "/home/anna/nightly.task";
  shell.UpdateCaption();
  shell.RefreshTaskView();
  shell.SelectRow(1);
  shell.resize(760, 420);
  Save(&shell, out + "/shell-" + suffix + ".png");

  TShellFormEdit* editor = shell.Editor();
  // Tasks[1] is the second task added, the Photos row, which is also the row selected above.
  TTaskRec task = shell.List.Tasks[1];
  // The zero-delay timer fires only when an event loop runs, and here that can only happen inside
  // EditTask. It grabs the editor and then rejects it, so EditTask returns.
  QTimer::singleShot(0, editor, [editor, out, suffix] {
    editor->grab().save(out + "/shell-editor-" + suffix + ".png");
    editor->reject();
  });
  editor->EditTask(task);
  // The program returns without calling app.exec(), since every picture has already been saved.
  return 0;
}
