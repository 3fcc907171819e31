// The About window: the program's name and version, its logo and the maker's
// web and mail links. One instance lives hidden from start to end.
#pragma once

#include <QDialog>
#include <QUrl>
#include <functional>
#include <memory>

namespace Ui {
class TFormAbout;
}

// Hands a web address or a mail link to the desktop and calls failed, at once
// or later, when nothing could open it.
using UrlOpener = std::function<void(const QUrl& url, std::function<void()> failed)>;

class TFormAbout : public QDialog {
    Q_OBJECT
public:
    explicit TFormAbout(QWidget* parent = nullptr);
    ~TFormAbout() override;

    // The About button's action: shows the window beside the main window, or
    // only brings it to the front when it is open already, minimised too.
    void Present();
    // Tests put a failing opener here; an empty one restores the desktop's.
    void SetUrlOpener(UrlOpener opener);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    QMargins outerMargins() const;
    void Label2Click();
    void Label3Click();
    void Button1Click();

    std::unique_ptr<Ui::TFormAbout> ui;
    UrlOpener openUrl;
};

extern TFormAbout* FormAbout;
