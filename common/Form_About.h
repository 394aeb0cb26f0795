// The About box of both programs: the program's name and version, the author and
// two links. It is not translated.
#pragma once

#include <QDialog>

class QLabel;

namespace dublora {

class TFormAbout : public QDialog {
  Q_OBJECT
 public:
  explicit TFormAbout(QWidget* owner);

  QLabel* ProductName;
  QLabel* EMail;
  QLabel* Label3;  // the home page

  /// Opens a mail to the address with the product as its subject.
  void EMailClick();
  /// Opens the home page.
  void Label3Click();
};

/// Creates the box owned by `owner`, names `product` in it, shows it modally and
/// destroys it when it closes.
void ShowAbout(QWidget* owner, const QString& product);

}  // namespace dublora
