#include "common/LanguageMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <memory>

#include "common/Dialogs.h"
#include "common/MyLanguage.h"
#include "common/QtText.h"
#include "common/Settings.h"
#include "platform/Platform.h"

namespace dublora {

namespace {

std::string FileNameOf(const std::string& path) { return path.substr(path.rfind(platform::kSeparator) + 1); }

// The message in the language just chosen: the user picked it because it is the one
// they read. The interface's own text stands in where that file has none.
std::string TextInLanguage(const std::string& languageFile, const std::string& key) {
  IniTable table;
  table.Load(languageFile);
  return Unescape(table.Read("Strings", key, Escape(LangStr(key))));
}

}  // namespace

QMenu* AddLanguageMenu(QMenu* file, QWidget* owner, const std::string& exeDir, const QString& boxCaption) {
  QMenu* menu = file->addMenu(U("Язык"));
  menu->menuAction()->setObjectName("nLanguage");
  auto* group = new QActionGroup(menu);
  // The language in force until the programs start again, then the one saved.
  auto saved = std::make_shared<std::string>(LangFile().empty() ? std::string() : FileNameOf(LangFile()));
  for (const LanguageFile& language : ListLanguages(exeDir)) {
    QAction* item = menu->addAction(Q(language.name).replace('&', "&&"));
    item->setCheckable(true);
    item->setData(Q(language.file));
    item->setChecked(language.file == *saved);
    group->addAction(item);
  }
  menu->menuAction()->setEnabled(!menu->isEmpty());

  QObject::connect(group, &QActionGroup::triggered, menu, [=](QAction* chosen) {
    const std::string language = S(chosen->data().toString());
    if (language == *saved) return;
    std::string error;
    if (!SaveLanguage(exeDir, language, error)) {
      for (QAction* item : group->actions()) item->setChecked(S(item->data().toString()) == *saved);
      UiDialogs().Message(owner, boxCaption, Q(LangStr("ErrorSaveSettings") + "\r\n" + error), DialogIcon::Error,
                          DialogButtons::OK);
      return;
    }
    *saved = language;
    const std::string text = TextInLanguage(LanguageFilePath(exeDir, language), "LanguageChanged");
    UiDialogs().Message(owner, boxCaption, Q(text), DialogIcon::Information, DialogButtons::OK);
  });
  return menu;
}

}  // namespace dublora
