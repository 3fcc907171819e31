// The About window: the program's name and version, its logo and the maker's
// web and mail links. One instance lives hidden from start to end.
#pragma once

#include <QDialog>
#include <memory>

class WindowPlacement;

namespace Ui {
class TFormAbout;
}

class TFormAbout : public QDialog {
    Q_OBJECT
public:
    explicit TFormAbout(QWidget* parent = nullptr);
    ~TFormAbout() override;

    // The About button's action: shows the window beside the main window, or
    // only brings it to the front when it is open already, minimised too.
    void Present();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void FormShow();
    void Label2Click();
    void Label3Click();
    void Button1Click();

    std::unique_ptr<Ui::TFormAbout> ui;
    WindowPlacement* placement_ = nullptr;
    // Shown and not closed since, minimised too.
    bool open_ = false;
};

extern TFormAbout* FormAbout;
