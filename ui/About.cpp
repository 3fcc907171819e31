#include "ui/About.h"

#include <QHideEvent>
#include <QShowEvent>
#include <initializer_list>

#include "ui/Messages.h"
#include "ui/desktop/Desktop.h"
#include "ui/desktop/Placement.h"
#include "ui/desktop/ReadableColours.h"
#include "ui/desktop/TextFit.h"
#include "ui/widgets/LinkLabel.h"
#include "ui_About.h"

TFormAbout* FormAbout = nullptr;

// The pictures live in the ui library; a program that links only this window
// from it must still register them.
static void loadResources() { Q_INIT_RESOURCE(veltrane); }

namespace {

const QString webAddress = QStringLiteral(VELTRANE_WEB_ADDRESS);
const QString mailAddress = QStringLiteral(VELTRANE_MAIL_ADDRESS);

// The colour of the name in the logo.
const QColor logoLettering(0x1f, 0x2a, 0x44);

// The logo's background is the colour of its bottom-left pixel; it lets the
// window's own colour show through, unless the window is too dark for the
// logo's lettering, which then keeps its own light ground (large text: 3:1).
// On a screen of more pixels than the layout's, the logo comes from its
// picture at three times the size, made smaller to the screen's pixels.
QPixmap logoOn(const QColor& window, qreal ratio) {
    QImage logo(QStringLiteral(":/logo.png"));
    if (ratio > 1) {
        const QSize shown = (QSizeF(logo.size()) * ratio).toSize();
        logo = QImage(QStringLiteral(":/logo@3x.png"))
                   .scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        logo.setDevicePixelRatio(ratio);
    }
    QPixmap pixmap = QPixmap::fromImage(logo);
    if (!logo.isNull() && ContrastRatio(logoLettering, window) >= 3) {
        const QColor background = logo.pixelColor(0, logo.height() - 1);
        pixmap.setMask(pixmap.createMaskFromColor(background, Qt::MaskInColor));
    }
    return pixmap;
}

}  // namespace

TFormAbout::TFormAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TFormAbout>()) {
    loadResources();
    // The controls keep the layout's size and places in a form of their own,
    // which the window shows whole where the desktop has room for it.
    auto* form = new QWidget;
    ui->setupUi(form);
    setWindowTitle(form->windowTitle());
    placement_ = new WindowPlacement(*this, form);
    // The main window alone decides when the program ends, even while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    FollowPalette(*this, [this] {
        ui->Image1->setPixmap(logoOn(palette().color(QPalette::Window), devicePixelRatioF()));
    });
    // The form's style sheet keeps its controls from taking the window's
    // colours: each but the links, which have their own, gets readable ones.
    for (QWidget* control : form->findChildren<QWidget*>())
        if (qobject_cast<TLinkLabel*>(control) == nullptr) KeepTextsReadable(*control);
    // Links in the palette's link colour, in a shade readable on the window.
    for (QLabel* link : {ui->Label2, ui->Label3})
        KeepTextReadable(*link,
                         [](const QPalette& palette) { return palette.color(QPalette::Link); });
    ui->Label2->setText(webAddress);
    ui->Label3->setText(mailAddress);
    // Each label sizes itself to its text, in a font narrow enough for the
    // width the layout gives it, so that a wider stand-in font does not run
    // one label into the next.
    KeepEveryTextFitted(*this, LabelPlace::SizedToText);
    // A screen reader opening the window reads the texts in it that label
    // nothing, where they have three words or more, once, with its title:
    // the name and version are read as "Veltrane version 1.3".
    ui->Label1->setAccessibleName(
        ui->Label1->text().replace(QStringLiteral("v."), QStringLiteral("version ")));
    connect(ui->Label2, &TLinkLabel::clicked, this, &TFormAbout::Label2Click);
    connect(ui->Label3, &TLinkLabel::clicked, this, &TFormAbout::Label3Click);
    connect(ui->Button1, &QPushButton::clicked, this, &TFormAbout::Button1Click);
    // The links come after OK, so that Enter still closes the window as it opens.
    ui->Button1->setFocus();
}

TFormAbout::~TFormAbout() = default;

void TFormAbout::Present() {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

// Only reopening moves the window back to the centre. A spontaneous show is
// the window system's (e.g. after minimising), and Qt 6.8 shows a dialog
// anew, with a show event of its own, each time it is shown while open.
void TFormAbout::showEvent(QShowEvent* event) {
    if (!event->spontaneous() && !open_) FormShow();
    open_ = true;
    QDialog::showEvent(event);
}

void TFormAbout::hideEvent(QHideEvent* event) {
    if (!event->spontaneous()) open_ = false;
    QDialog::hideEvent(event);
}

// Centred on the primary display by the window's outer size, inside its work
// area: moved off a panel only where it would run under one.
void TFormAbout::FormShow() { placement_->Centre(CentredOn::Display); }

void TFormAbout::Label2Click() {
    OpenOnDesktop(QUrl(webAddress),
                  [] { ShowMessage(QStringLiteral("Unable to start web browser.")); });
}

void TFormAbout::Label3Click() {
    OpenOnDesktop(QUrl(QStringLiteral("mailto:") + mailAddress),
                  [] { ShowMessage(QStringLiteral("Unable to start mail client.")); });
}

void TFormAbout::Button1Click() { close(); }
