/*
 * Applies the current language table to a window and gives menu captions keyboard mnemonics. A
 * Translator walks every named child of the form and dispatches on its exact class to the text,
 * tooltip, list-item or menu rule, all read from the section named after the form. Qt's own
 * catalogue is installed separately, and GiveMnemonics marks one unused letter per caption among
 * siblings.
 */
#include "common/LangForm.h"

#include "platform/Platform.h"

#include <QSet>
#include <QAction>
#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <stdexcept>

#include "common/MyLanguage.h"
#include "common/QtText.h"
#include "common/MyLog.h"

namespace dublora {

namespace {


template <class T>
bool Is(const QObject* o) {
  // Compares meta-objects for equality, so only the exact class matches. Unlike qobject_cast, this
  // does not treat a subclass of QLabel as a QLabel.
  return o->metaObject() == &T::staticMetaObject;
}

class Translator {
 public:
  Translator(const IniTable& table, QWidget* form) : t_(table), form_(form), section_(S(form->objectName())) {}

  void Run() {
    form_->setWindowTitle(Read(section_, "FormCaption", form_->windowTitle()));
    for (QObject* o : form_->findChildren<QObject*>()) {
      // A missing Tag property reads as 0, so only objects given a negative Tag are skipped.
      // Unnamed objects are skipped because their name is the key.
      if (o->objectName().isEmpty() || o->property("Tag").toInt() < 0) continue;
      Visit(o);
    }
  }

 private:
  QString Read(const std::string& section, const std::string& key, const QString& def) const {
    return Q(t_.Read(section, key, S(def)));
  }

  // The text rule: an empty text is not looked up.
  QString Text(const std::string& name, const QString& current, bool unescape) const {
    if (current.isEmpty()) return current;
    QString v = Read(section_, name, current);
    return unescape ? Q(Unescape(S(v))) : v;
  }

  void Hint(QWidget* w, const std::string& name) const {
    if (w->toolTip().isEmpty()) return;
    // The key is the widget's name plus "Hint". The current tooltip, escaped, is the default when
    // the key is missing.
    w->setToolTip(Q(Unescape(t_.Read(section_, name + "Hint", Escape(S(w->toolTip()))))));
  }

  template <class List>
  void Items(List* list, const std::string& name) const {
    for (int i = 0; i < list->count(); ++i) {
      std::string key = name + std::to_string(i);
      QString item = list->itemText(i);
      list->setItemText(i, Q(Unescape(t_.Read(section_, key, Escape(S(item))))));
    }
  }

  void Visit(QObject* o) {
    const std::string name = S(o->objectName());
    // Checked before the class rules and returned from, so a tab page's own class never matters;
    // it only sets the text of its tab.
    if (auto* w = qobject_cast<QWidget*>(o); w && IsTabPage(w)) {
      auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget()->parentWidget());
      int i = tabs->indexOf(w);
      tabs->setTabText(i, Text(name, tabs->tabText(i), false));
      return;
    }
    if (Is<QLabel>(o)) {
      auto* l = static_cast<QLabel*>(o);
      l->setText(Text(name, l->text(), true));
      Hint(l, name);
    } else if (Is<QGroupBox>(o)) {
      auto* g = static_cast<QGroupBox*>(o);
      g->setTitle(Text(name, g->title(), false));
      Hint(g, name);
    } else if (Is<QPushButton>(o) || Is<QToolButton>(o) || Is<QRadioButton>(o)) {
      auto* b = static_cast<QAbstractButton*>(o);
      b->setText(Text(name, b->text(), false));
      Hint(b, name);
    } else if (Is<QCheckBox>(o)) {
      auto* c = static_cast<QCheckBox*>(o);
      c->setText(Text(name, c->text(), false));
      Hint(c, name);
      QString shown = c->text();
      shown.remove('&');
      // Ampersands are removed before measuring, e.g. "&Recurse" is measured as "Recurse", and
      // then 20 pixels are added.
      c->setFixedWidth(QFontMetrics(form_->font()).horizontalAdvance(shown) + 20);
    } else if (Is<QLineEdit>(o)) {
      auto* e = static_cast<QLineEdit*>(o);
      e->setText(Text(name, e->text(), false));
      Hint(e, name);
    } else if (Is<QPlainTextEdit>(o) || Is<QTreeWidget>(o) || Is<QSlider>(o)) {
      Hint(static_cast<QWidget*>(o), name);
    } else if (Is<QListWidget>(o)) {
      auto* l = static_cast<QListWidget*>(o);
      Hint(l, name);
      for (int i = 0; i < l->count(); ++i) {
        QListWidgetItem* item = l->item(i);
        item->setText(Q(Unescape(t_.Read(section_, name + std::to_string(i), Escape(S(item->text()))))));
      }
    } else if (Is<QComboBox>(o)) {
      Items(static_cast<QComboBox*>(o), name);
    } else if (Is<QMenuBar>(o)) {
      MenuItems(section_ + "_MainMenu", static_cast<QMenuBar*>(o)->actions(), false);
    } else if (Is<QMenu>(o) && static_cast<QMenu*>(o)->menuAction()->associatedObjects().isEmpty()) {
      MenuItems(section_ + "_" + name, static_cast<QMenu*>(o)->actions(), false);
    }
  }

  static bool IsTabPage(QWidget* w) {
    QWidget* stack = w->parentWidget();
    // A QTabWidget keeps its pages in a QStackedWidget, so a page's parent's parent is the tab
    // widget.
    return stack && qobject_cast<QStackedWidget*>(stack) && stack->parentWidget() &&
           qobject_cast<QTabWidget*>(stack->parentWidget());
  }

  // Items with a caption take their key's text; "<item>_HasSubMenu" says whether
  // the item's own sub-items are translated too (on deeper levels by default).
  void MenuItems(const std::string& section, const QList<QAction*>& actions, bool hasSubDefault) {
    for (QAction* a : actions) {
      const std::string name = S(a->objectName());
      // Separators and empty captions keep their text. Every item of one tree reads from the same
      // section, keyed by the action's object name.
      if (!a->isSeparator() && !a->text().isEmpty()) a->setText(Read(section, name, a->text()));
      // Top-level items descend only when their _HasSubMenu key is true. Once inside, nested items
      // descend unless the key says false.
      if (t_.ReadBool(section, name + "_HasSubMenu", hasSubDefault) && a->menu())
        MenuItems(section, a->menu()->actions(), true);
    }
  }

  const IniTable& t_;
  QWidget* form_;
  std::string section_;
};

}  // namespace

void LangApplyToForm(QWidget* form) {
  try {
    std::string error = LangLoadError();
    if (!error.empty()) throw std::runtime_error(error);
    Translator(LangTable(), form).Run();
  } catch (const std::exception& e) {
    LogWrite(std::string("***Error: LanguageLoad. ") + e.what());
  }
}

void LangInstallToolkitTranslation() {
  // The language files are named for their language; the toolkit's by its code.
  // The English interface needs none: the toolkit's own texts are English.
  const QString code = LangName() == "russian" ? "ru" : QString();
  if (code.isEmpty()) return;
  // Static because the installed translator must outlive this call.
  static QTranslator translator;
  if (translator.load("qtbase_" + code, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(&translator);
}

namespace {

// The letter a caption's "&" marks, or a null character when it has none ("&&" is a
// plain ampersand).
QChar MnemonicOf(const QString& caption) {
  for (int i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    // Example: "Save && &Quit" skips the doubled pair and returns 'q'. A lone "&" at the end marks
    // nothing.
    if (caption[i + 1] != '&') return caption[i + 1].toLower();
    ++i;
  }
  return QChar();
}

}  // namespace

// Alt and a letter open a menu or choose one of its items. A caption from the
// language file may mark its own letter with "&"; every other caption gets one that
// no caption beside it uses: a word's first letter where one is free, else any letter.
void GiveMnemonics(const QList<QAction*>& actions) {
  QSet<QChar> taken;
  // Letters already marked among these siblings are reserved first, so automatic choices never
  // clash with them.
  for (QAction* a : actions)
    if (QChar c = MnemonicOf(a->text()); !c.isNull()) taken.insert(c);
  for (QAction* a : actions) {
    // Each submenu gets its own set of taken letters, since only siblings need distinct ones.
    if (a->menu()) GiveMnemonics(a->menu()->actions());
    const QString caption = a->text();
    if (a->isSeparator() || caption.isEmpty() || !MnemonicOf(caption).isNull()) continue;
    int chosen = -1;
    // The first pass tries only word starts, the second any letter or digit. For example, siblings
    // "Open" and "Options" become "&Open" and "O&ptions".
    for (bool wordStartsOnly : {true, false}) {
      for (int i = 0; i < caption.size() && chosen < 0; ++i) {
        const bool wordStart = i == 0 || !caption[i - 1].isLetterOrNumber();
        if (caption[i].isLetterOrNumber() && (wordStart || !wordStartsOnly) && !taken.contains(caption[i].toLower()))
          chosen = i;
      }
      if (chosen >= 0) break;
    }
    if (chosen < 0) continue;
    taken.insert(caption[chosen].toLower());
    a->setText(QString(caption).insert(chosen, '&'));
  }
}

}  // namespace dublora
