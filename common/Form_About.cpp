/*
 * Builds the About dialog in code: a raised panel holds a grid of the product name, author, mail
 * link, messenger name and home-page link, with a centred OK button below. Clicks on both links go
 * through UiDialogs().OpenUrl, so a scripted or headless seam receives them. ShowAbout sets the
 * product text after construction, and EMailClick later reads that text as the mail subject.
 */
#include "common/Form_About.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/Dialogs.h"

namespace dublora {

namespace {

// The project's own contact points; no person's private address.
const char* const kMail = "dublora@example.org";
const char* const kHomePage = "https://dublora.example.org/";
const char* const kAuthor = "The Dublora developers";
const char* const kMessenger = "#dublora";

// The anchor's href is only a placeholder. The real target is kept in the "linkText" property,
// which the click handlers read back. The text is HTML-escaped so characters such as < show
// literally.
QLabel* MakeLink(const QString& text, QWidget* parent, const char* name) {
  auto* l = new QLabel(QString("<a href=\"#\" style=\"color:#0000ff\">%1</a>").arg(text.toHtmlEscaped()), parent);
  l->setObjectName(name);
  l->setProperty("linkText", text);
  l->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  l->setCursor(Qt::PointingHandCursor);
  return l;
}

}  // namespace

TFormAbout::TFormAbout(QWidget* owner) : QDialog(owner) {
  setObjectName("FormAbout");
  setWindowTitle("About ...");
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

  auto* panel = new QFrame(this);
  panel->setObjectName("Panel1");
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Raised);
  auto* grid = new QGridLayout(panel);

  ProductName = new QLabel("DUBLORA", panel);
  ProductName->setObjectName("ProductName");
  QFont bold = ProductName->font();
  bold.setBold(true);
  bold.setPixelSize(16);
  ProductName->setFont(bold);

  auto* comments = new QLabel(QString("Author:   %1\n   ").arg(kAuthor), panel);
  comments->setObjectName("Comments");
  EMail = MakeLink(kMail, panel, "EMail");
  auto* messenger = new QLabel(kMessenger, panel);
  messenger->setObjectName("Label2");
  auto* homeCaption = new QLabel("Home page:", panel);
  homeCaption->setObjectName("Label1");
  Label3 = MakeLink(kHomePage, panel, "Label3");

  grid->addWidget(ProductName, 0, 0, 1, 2);
  grid->addWidget(comments, 1, 0);
  grid->addWidget(EMail, 1, 1);
  grid->addWidget(messenger, 2, 1);
  grid->addWidget(homeCaption, 3, 0);
  grid->addWidget(Label3, 3, 1);

  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("OKButton");
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  // linkActivated fires on mouse or keyboard activation, since MakeLink allows both. The href it
  // passes is ignored.
  connect(EMail, &QLabel::linkActivated, this, [this] { EMailClick(); });
  connect(Label3, &QLabel::linkActivated, this, [this] { Label3Click(); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(panel);
  layout->addWidget(ok, 0, Qt::AlignHCenter);
  // The dialog takes the size of its contents and cannot be resized.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TFormAbout::EMailClick() {
  // The subject goes in as it is, blanks included: mail programs accept it.
  UiDialogs().OpenUrl("mailto:" + EMail->property("linkText").toString() + "?subject=" + ProductName->text());
}

void TFormAbout::Label3Click() { UiDialogs().OpenUrl(Label3->property("linkText").toString()); }

void ShowAbout(QWidget* owner, const QString& product) {
  TFormAbout box(owner);
  // Set after construction, replacing "DUBLORA". EMailClick reads this label for the subject, so
  // the subject follows the product given here.
  box.ProductName->setText(product);
  box.exec();
}

}  // namespace dublora
