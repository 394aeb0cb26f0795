// The "Language" submenu both programs have in their File menu.
#pragma once

#include <QString>
#include <string>

class QMenu;
class QWidget;

namespace dublora {

/// Adds to `file` the submenu "nLanguage" (its caption translated by that key, like
/// the other menu items): one radio item per language file of `exeDir`
/// (ListLanguages), shown by the name the file gives its language, the interface's
/// own one checked. Choosing another saves it (SaveLanguage) and tells the user, in
/// the chosen language, that it applies from the next start; when saving fails, a
/// box under `boxCaption` says why and the check stays on the saved language.
QMenu* AddLanguageMenu(QMenu* file, QWidget* owner, const std::string& exeDir, const QString& boxCaption);

}  // namespace dublora
