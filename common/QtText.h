// Small bridges between the programs' UTF-8 text and the toolkit's strings, and
// the naming of controls the language file addresses.
#pragma once

#include <QString>
#include <QWidget>
#include <initializer_list>
#include <string>

namespace dublora {

inline QString Q(const std::string& s) { return QString::fromStdString(s); }
inline std::string S(const QString& s) { return s.toStdString(); }
inline QString U(const char* utf8) { return QString::fromUtf8(utf8); }

/// Gives a control the name the language file knows it by.
template <class W>
W* Named(W* w, const char* name) {
  w->setObjectName(name);
  return w;
}

/// The Tab key visits `widgets` in this order.
inline void ChainTabOrder(std::initializer_list<QWidget*> widgets) {
  QWidget* previous = nullptr;
  for (QWidget* w : widgets) {
    if (previous) QWidget::setTabOrder(previous, w);
    previous = w;
  }
}

}  // namespace dublora
