// Translating a window's fixed texts from the language file when it is created.
#pragma once

#include <QList>

class QAction;

class QWidget;

namespace dublora {

/// Translates `form` from the section named like the form's object name: its
/// caption ("FormCaption"), then every named child in creation order by the rule of
/// its exact kind (below), menus from "<form>_MainMenu" and "<form>_<popup name>".
/// A child whose "Tag" property is negative is left alone. A failure stops the
/// translation where it happened and is logged as "***Error: LanguageLoad. ".
///
/// Kinds of widget and the rule each gets (the exact class, never a subclass):
///   QLabel           text (line breaks from "/n"), tooltip
///   QGroupBox        title, tooltip              (a panel)
///   QPushButton      text, tooltip               (a button)
///   QToolButton      text, tooltip               (a tool-bar button)
///   QCheckBox        text, tooltip; then its width: caption width + 20 pixels
///   QRadioButton     text, tooltip
///   QLineEdit        text, tooltip               (a one-line edit)
///   QPlainTextEdit, QTreeWidget, QSlider         tooltip only
///   QListWidget      tooltip, items              (a list)
///   QComboBox        items                       (a drop-down list)
///   a QTabWidget's page                          its tab's text
///   QMenuBar, a QMenu of its own (a pop-up)      the menu rule
void LangApplyToForm(QWidget* form);

/// Loads the window toolkit's own translation for the interface language (its
/// standard buttons and the file and folder pickers), where the system has one.
/// Call once the application object exists and the language file is fixed.
void LangInstallToolkitTranslation();

/// Alt and a letter open a menu or choose one of its items: every caption of
/// `actions` (and of their submenus) that has no "&" of its own gets one, on a letter
/// no caption beside it uses.
void GiveMnemonics(const QList<QAction*>& actions);

}  // namespace dublora
