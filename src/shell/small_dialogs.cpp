// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/small_dialogs.h"
#include "common/help_pages.h"

#include "common/common_unit.h"
#include "common/frame_store.h"
#include "common/text_utils.h"
#include "common/ui/check_controls.h"
#include "common/ui/colour_button.h"
#include "common/ui/dialog_style.h"
#include "common/ui/shell_services.h"
#include "common/vocabulary.h"
#include "editor/ui/movie_size_page.h"
#include "model/project.h"
#include "model/slide.h"

#include <QComboBox>
#include <QDate>
#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

namespace sc {

namespace {

// The string table's addresses of the program's web pages.
constexpr char kHomePage[] = "https://showcrafter.example/";

// Shared by execute(), which sets it, and current(), which reads it. As a QPointer it turns null
// by itself when the form is destroyed, so it cannot be left pointing at a form that is gone.
QPointer<TCompatibilityForm>& compatibilityInstance() {
    static QPointer<TCompatibilityForm> form;
    return form;
}

// A label that behaves as a link: underlined while hovered.
QLabel* linkLabel(const QString& text, QWidget* parent) {
    // Only the hand cursor and the hover attribute are set here. The underline and the reaction to
    // a click come from TAboutForm::eventFilter(), so a label made here does nothing until that
    // filter is installed on it.
    auto* label = new QLabel(text, parent);
    label->setCursor(Qt::PointingHandCursor);
    label->setAttribute(Qt::WA_Hover);
    return label;
}

// Draws a 150 x 300 picture: a dark vertical gradient, a white rounded frame and a blue triangle
// inside it. The form stretches it to its own height.
QImage aboutPicture() {
    QImage image(150, 300, QImage::Format_ARGB32);
    QPainter p(&image);
    QLinearGradient fill(0, 0, 0, 300);
    fill.setColorAt(0.0, QColor(0x3A, 0x3F, 0x48));
    fill.setColorAt(1.0, QColor(0x16, 0x18, 0x1C));
    // A new QImage has undefined pixels; this fill covers all of them before anything else is
    // drawn.
    p.fillRect(image.rect(), fill);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 4));
    p.drawRoundedRect(QRectF(35, 40, 80, 60), 8, 8);
    // The pen for the frame would otherwise outline the triangle as well.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x46, 0xA3, 0xFF));
    QPainterPath play;
    play.moveTo(65, 55);
    play.lineTo(90, 70);
    play.lineTo(65, 85);
    play.closeSubpath();
    p.drawPath(play);
    return image;
}

} // namespace

// The year never falls below 2014, whatever the system clock says: 1970 gives 2014, 2030 gives
// 2030.
int aboutYear(int currentYear) {
    return currentYear < 2014 ? 2014 : currentYear;
}

// Moves the window, frame included, into the free area of one screen. The screen is the one under
// the centre of a visible anchor, else the one under the window's own centre, else the window's
// screen or the primary one. Without any screen the window stays where it is.
void keepOnScreen(QWidget* window, const QWidget* anchor) {
    if (!window)
        return;
    QScreen* screen = nullptr;
    // A hidden anchor is passed over: its position says nothing about where the user is looking.
    if (anchor && anchor->isVisible())
        screen = QGuiApplication::screenAt(anchor->mapToGlobal(anchor->rect().center()));
    if (!screen)
        screen = QGuiApplication::screenAt(window->geometry().center());
    if (!screen)
        screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    QRect frame = window->frameGeometry();
    // The frame rectangle is what gets moved below, while move() takes the point that pos()
    // reports; the difference is added back at the end.
    const QPoint inset = window->pos() - frame.topLeft();
    // Right and bottom are corrected first, left and top last, so a window larger than the screen
    // keeps its top left corner in view. With an area from 0 to 1919 and a frame 2000 wide, the
    // right edge rule puts the left edge at -80 and the left edge rule then brings it to 0.
    if (frame.right() > area.right())
        frame.moveRight(area.right());
    if (frame.bottom() > area.bottom())
        frame.moveBottom(area.bottom());
    if (frame.left() < area.left())
        frame.moveLeft(area.left());
    if (frame.top() < area.top())
        frame.moveTop(area.top());
    window->move(frame.topLeft() + inset);
}

// Empty until someone assigns to the returned reference. Once set, it receives each address given
// to openUrl(), help pages included, in place of the desktop's handler.
OpenUrl& openUrlHook() {
    static OpenUrl hook;
    return hook;
}

void openUrl(const QString& url) {
    if (openUrlHook())
        openUrlHook()(url);
    else
        QDesktopServices::openUrl(QUrl(url));
}

QString helpPageFile(const QString& pageId) {
    const QString folder = QString::fromStdString(ucommon().helpFolder);
    // The folder is joined without a separator, so helpFolder must end with one. An id holding a
    // slash or a dot falls back to the index, which keeps the result directly inside the folder:
    // "../x" gives index.html. The index itself is not checked for existence.
    const QString page = folder + pageId + QStringLiteral(".html");
    // A name without a page of its own opens the guide's contents.
    if (pageId.contains(QLatin1Char('/')) || pageId.contains(QLatin1Char('.')) ||
        !QFileInfo(page).isFile())
        return folder + QStringLiteral("index.html");
    return page;
}

// Goes through openUrl() as a file URL, so the hook sees help pages in the same form as web
// addresses.
void openHelpPage(const QString& pageId) {
    openUrl(QUrl::fromLocalFile(helpPageFile(pageId)).toString());
}

// ---- About -------------------------------------------------------------------------

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("About"));
    resize(453, 353);
    auto* picture = new QLabel(this);
    picture->setPixmap(QPixmap::fromImage(aboutPicture()));
    // The picture is 300 high and the form 353; setScaledContents() stretches it to fill the
    // column.
    picture->setGeometry(0, 0, 150, 353);
    picture->setScaledContents(true);
    // Both links are children of the picture, so their coordinates count from its corner and they
    // are painted on top of it.
    m_helpCenter = linkLabel(tr("Morvek Help Center"), picture);
    m_helpCenter->setGeometry(12, 290, 130, 16);
    m_supportDesk = linkLabel(tr("Morvek Support Desk"), picture);
    m_supportDesk->setGeometry(12, 310, 130, 16);
    for (QLabel* l : {m_helpCenter, m_supportDesk}) {
        QPalette p = l->palette();
        // White text, as these two links lie on the dark gradient.
        p.setColor(QPalette::WindowText, Qt::white);
        l->setPalette(p);
    }

    auto* title = new QLabel(QStringLiteral("Show Crafter"), this);
    QFont big = title->font();
    big.setPointSize(16);
    big.setBold(true);
    title->setFont(big);
    title->setGeometry(170, 20, 270, 32);
    m_version =
        new QLabel(tr("Version : %1").arg(QString::fromStdString(ucommon().programVersion)), this);
    m_version->setGeometry(170, 56, 270, 18);
    m_notice = new QLabel(tr("Copyright \u00A9 %1 Morvek. All rights reserved.")
                              .arg(aboutYear(QDate::currentDate().year())),
                          this);
    m_notice->setGeometry(170, 80, 270, 18);
    m_homePage = linkLabel(QString::fromLatin1(kHomePage), this);
    m_homePage->setGeometry(170, 104, 270, 18);
    auto* warning = new QLabel(
        tr("This program is free software: you can redistribute it and/or modify it under the "
           "terms of the GNU General Public License, version 3 or later. It comes with "
           "ABSOLUTELY NO WARRANTY."),
        this);
    warning->setObjectName(QStringLiteral("lbWarning"));
    warning->setWordWrap(true);
    warning->setGeometry(170, 140, 270, 120);
    warning->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_ok = new TKFlatButton(this);
    m_ok->setCaption(tr("Ok"));
    m_ok->setGeometry(360, 315, 80, 25);
    connect(m_ok, &TKFlatButton::clicked, this, &QDialog::accept);
    // A plain label does not report clicks; the filter gives the three links their hover look and
    // their targets. It compares against these members, so a new link needs an entry here and a
    // branch there.
    for (QLabel* l : {m_homePage, m_helpCenter, m_supportDesk})
        l->installEventFilter(this);
}

// Handles hover and click for the three link labels; an object that is not a label goes straight
// to the base class.
bool TAboutForm::eventFilter(QObject* watched, QEvent* event) {
    auto* label = qobject_cast<QLabel*>(watched);
    if (!label)
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    // Both events share one branch: entering sets the underline, leaving removes it. The break
    // leads to the base class, so the label still receives the event.
    case QEvent::Enter:
    case QEvent::Leave: {
        const bool on = event->type() == QEvent::Enter;
        QFont f = label->font();
        f.setUnderline(on);
        label->setFont(f);
        // Only the home page link changes colour, dark blue while hovered and black otherwise. The
        // other two must stay white to be readable on the picture.
        if (label == m_homePage) {
            QPalette p = label->palette();
            p.setColor(QPalette::WindowText, on ? QColor(0, 0, 0x80) : QColor(Qt::black));
            label->setPalette(p);
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        if (label == m_homePage)
            openUrl(QString::fromLatin1(kHomePage));
        else if (label == m_supportDesk)
            openHelpPage(helpPage("support"));
        else if (label == m_helpCenter)
            openHelpPage(helpPage("welcome"));
        // The release is used up here and does not reach the label.
        return true;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

// Runs modally on the stack, so the form is gone when this returns. Without a parent the main
// window takes that role.
void TAboutForm::execute(QWidget* parent) {
    TAboutForm form(parent ? parent : shellServices().mainWindow.data());
    styleDialogForm(&form, false);
    keepOnScreen(&form, shellServices().mainWindow);
    form.exec();
}

// ---- Blank movie -------------------------------------------------------------------

TBlankForm::TBlankForm(const QString& name, int width, int height, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(tr("Create New Movie - Blank Movie"));
    resize(319, 346);
    m_helper = new THelperFrame(name, this);
    m_helper->setObjectName(QStringLiteral("pHelper"));
    m_helper->setGeometry(10, 10, 299, 230);
    // The starting size is forced into 100 to 2000 on each side: 50 x 3000 opens as 100 x 2000.
    m_helper->setProjectSize(std::clamp(width, 100, 2000), std::clamp(height, 100, 2000));

    auto* backgroundLabel = new QLabel(tr("Background"), this);
    backgroundLabel->setGeometry(10, 256, 90, 22);
    m_background = new TColorBtn(this);
    m_background->setObjectName(QStringLiteral("clbBackground"));
    // Starting colour only; movie() reads back whatever is selected when the form closes.
    m_background->setSelectedColor(TColor(0xC08000));
    m_background->setGeometry(100, 254, 60, 24);

    m_help = new TKFlatButton(this);
    m_help->setCaption(tr("Help"));
    m_help->setGeometry(10, 306, 70, 25);
    connect(m_help, &TKFlatButton::clicked, this, [] { openHelpPage(helpPage("blank")); });
    m_ok = new TKFlatButton(this);
    m_ok->setCaption(tr("Ok"));
    m_ok->setGeometry(150, 306, 75, 25);
    connect(m_ok, &TKFlatButton::clicked, this, &QDialog::accept);
    m_cancel = new TKFlatButton(this);
    m_cancel->setCaption(tr("Cancel"));
    m_cancel->setGeometry(234, 306, 75, 25);
    connect(m_cancel, &TKFlatButton::clicked, this, &QDialog::reject);
}

// Return and the keypad's Enter both press Ok, so they take the same path as a mouse click. The
// early return keeps QDialog from handling the key a second time; other keys, such as Escape to
// cancel, still reach it.
void TBlankForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_ok->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The name and size controls belong to the helper frame. This and the next three accessors pass on
// its widgets, and the form keeps no copy of their values.
QLineEdit* TBlankForm::nameEdit() const {
    return m_helper->nameEdit();
}
QComboBox* TBlankForm::presets() const {
    return m_helper->sizeBox();
}
QSpinBox* TBlankForm::widthBox() const {
    return m_helper->widthBox();
}
QSpinBox* TBlankForm::heightBox() const {
    return m_helper->heightBox();
}

// A copy of the current entries, so the result stays valid after the form is destroyed.
BlankMovie TBlankForm::movie() const {
    BlankMovie m;
    m.name = m_helper->projectName();
    m.width = m_helper->projectWidth();
    m.height = m_helper->projectHeight();
    m.background = m_background->selectedColor();
    return m;
}

// Returns true when the user accepted, even if no create callback was given. On cancel the
// callback is not called and nothing is created.
bool TBlankForm::execute(const QString& name, int width, int height,
                         const std::function<void(const BlankMovie&)>& create, QWidget* parent) {
    TBlankForm form(name, width, height, parent ? parent : shellServices().mainWindow.data());
    styleDialogForm(&form, false);
    keepOnScreen(&form, shellServices().mainWindow);
    if (form.exec() != QDialog::Accepted)
        return false;
    // Must be read while the form still exists, as the values live in its widgets.
    const BlankMovie movie = form.movie();
    if (create)
        create(movie);
    return true;
}

// ---- Old-format prompt -------------------------------------------------------------

TCompatibilityForm::TCompatibilityForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Show Crafter"));
    resize(420, 120);
    m_info = new QLabel(
        tr("This file will be converted from an older format to Show Crafter %1  format. You "
           "will not be able to open it in a previous version of Show Crafter.")
            .arg(QString::fromStdString(ucommon().programVersion)),
        this);
    m_info->setWordWrap(true);
    m_info->setGeometry(14, 12, 392, 56);
    // The result numbers are what execute() returns: 1 save, 2 save under another name, 0 cancel.
    // Zero equals QDialog::Rejected, so closing the form or pressing Escape counts as Cancel.
    struct Button {
        const char* caption;
        int result;
        int left;
    };
    for (const Button& b :
         {Button{"Save", 1, 150}, Button{"Save As...", 2, 236}, Button{"Cancel", 0, 322}}) {
        auto* button = new TKFlatButton(this);
        button->setCaption(tr(b.caption));
        button->setTag(b.result);
        button->setGeometry(b.left, 82, 80, 25);
        // The entry is captured by value: it belongs to a temporary list that is gone after the
        // loop, long before a click.
        connect(button, &TKFlatButton::clicked, this, [this, b] { answer(b.result); });
    }
}

// Ends the exec() in execute() with this number as its result.
void TCompatibilityForm::answer(int result) {
    done(result);
}

// Null except while execute() has a prompt open.
TCompatibilityForm* TCompatibilityForm::current() {
    return compatibilityInstance();
}

int TCompatibilityForm::execute(QWidget* parent) {
    TCompatibilityForm form(parent ? parent : shellServices().mainWindow.data());
    styleDialogForm(&form, false);
    keepOnScreen(&form, shellServices().mainWindow);
    // Set before exec(), so that code run by the prompt's event loop can reach the form through
    // current() and answer it.
    compatibilityInstance() = &form;
    const int result = form.exec();
    compatibilityInstance() = nullptr;
    // Any result other than the two save answers is treated as Cancel.
    return result == 1 || result == 2 ? result : 0;
}

// ---- Size popup --------------------------------------------------------------------

TSlideInfoForm::TSlideInfoForm(QWidget* parent) : QWidget(parent, Qt::Popup) {
    // The size is fixed first because the frame below takes its geometry from rect() and
    // showInfo() places the popup by its height().
    setFixedSize(131, 71);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    // Without this the white window colour of the palette would not be painted.
    setAutoFillBackground(true);
    // Created before the text labels, so it lies beneath them. It stays outside the grid and draws
    // the border around the whole popup.
    auto* frame = new QLabel(this);
    frame->setGeometry(rect());
    frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 6, 8, 6);
    grid->addWidget(new QLabel(tr("Movie"), this), 0, 0);
    grid->addWidget(new QLabel(tr("Image"), this), 1, 0);
    grid->addWidget(new QLabel(tr("Design"), this), 2, 0);
    m_movie = new QLabel(this);
    m_image = new QLabel(this);
    m_design = new QLabel(this);
    grid->addWidget(m_movie, 0, 1);
    grid->addWidget(m_image, 1, 1);
    grid->addWidget(m_design, 2, 1);
}

// Fills in the three sizes and sets the position; making the popup visible is left to the caller.
void TSlideInfoForm::showInfo(const TKProject& project, const TKSlide* slide,
                              const QWidget* anchor) {
    if (anchor) {
        // The popup's bottom left corner is put on the anchor's, so it opens upwards over it. With
        // the anchor's bottom at 800 and a height of 71, the top lands at 729.
        const QPoint bottomLeft = anchor->mapToGlobal(QPoint(0, anchor->height()));
        move(bottomLeft.x(), bottomLeft.y() - height());
    }
    m_movie->setText(QStringLiteral("%1x%2").arg(project.width()).arg(project.height()));
    // Stays as dashes when there is no slide or the slide is blank.
    QString image = QStringLiteral("---");
    if (slide && !slide->isBlank()) {
        int w = 0, h = 0;
        slide->getSceneSize(w, h);
        image = QStringLiteral("%1x%2").arg(w).arg(h);
    }
    m_image->setText(image);
    // The design size is the movie size at the current zoom, rounded to whole pixels. In the
    // default rounding mode nearbyint() sends halves to the even number: at zoom 0.5 a width of
    // 101 shows 50 and 103 shows 52.
    const float zoom = project.settings().zoom;
    m_design->setText(QStringLiteral("%1x%2")
                          .arg(int(std::nearbyint(float(project.width()) * zoom)))
                          .arg(int(std::nearbyint(float(project.height()) * zoom))));
}

// This and the two accessors below return the text as shown: empty before the first showInfo(),
// and dashes are possible for the image.
QString TSlideInfoForm::movieSize() const {
    return m_movie->text();
}

QString TSlideInfoForm::imageSize() const {
    return m_image->text();
}

QString TSlideInfoForm::designSize() const {
    return m_design->text();
}

// Presses on the labels arrive here too, since a plain QLabel passes them on to its parent. The
// popup is only hidden, so it can be filled and shown again.
void TSlideInfoForm::mousePressEvent(QMouseEvent*) {
    hide();
}

} // namespace sc
