// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/start_page.h"
#include "common/help_pages.h"

#include "common/common_unit.h"
#include "common/file_utils.h"
#include "common/pack_files.h"
#include "common/program_settings.h"
#include "common/ui/control_paint.h"
#include "common/ui/message_box.h"
#include "flash/ui/flash_player.h"
#include "model/working_folders.h"
#include "platform/user_folders.h"
#include "shell/main_window.h"
#include "shell/small_dialogs.h"
#include "shell/working_folders_form.h"

#include <QAction>
#include <QDir>
#include <QEnterEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

namespace sc {

namespace {

// Builds the start page: buttons that trigger the main window's commands, lessons, a preview, and
// a list of recent movies or of the movies in a chosen working folder. updateRecentList gathers
// the paths in m_paths and buildMovieButtons makes one row for each. A row reports only its index,
// which openMovie and showPreview look up in m_paths, so paths and rows have to be rebuilt
// together. Lengths and thumbnails come from the files' headers. A start movie can play above the
// panels, in a player that is created on first use.
constexpr int kButtonStep = 25;
constexpr int kButtonHeight = 22;
// Ten rows of 25 pixels and a margin of one pixel above and below, 252 in all.
constexpr int kFilesHeight = 10 * kButtonStep + 2;
// No movie lasts a thousand hours; a header that says so is not believed.
constexpr int64_t kLongestMovie = int64_t(1000) * 3600 * 30;

QColor panelColour() {
    return QColor(0xF4, 0xF4, 0xF4);
}

// A child widget does not paint its window colour by itself, hence the automatic fill.
void setBackground(QWidget* w, const QColor& colour) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.15);
    label->setFont(f);
    return label;
}

// A flat button of the start page's lists.
QPushButton* listButton(const QString& caption, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setFlat(true);
    b->setStyleSheet(QStringLiteral("text-align: left; padding: 3px 8px;"));
    return b;
}

// Cuts the last four characters without looking at them, so it suits only names that end in a dot
// and three letters: "clip.psc" gives "clip".
QString withoutExtension(const QString& path) {
    return path.left(path.size() - 4);
}

// The file names of the movies of a folder (".psc" in any case), in the
// order of their names whatever their case.
QStringList moviesOf(const QString& folder) {
    // Name filters ignore case unless QDir::CaseSensitive is given, so "CLIP.PSC" is found too.
    // The names come back without their folder.
    return QDir(folder).entryList({QStringLiteral("*.psc")}, QDir::Files | QDir::Readable,
                                  QDir::Name | QDir::IgnoreCase);
}

} // namespace

// Counts 30 frames to a second: 2700 frames are 90 seconds, shown as "01:30". A negative or
// unbelievable count gives an empty text, so the row shows no length.
QString movieLengthText(int64_t frames) {
    if (frames < 0 || frames > kLongestMovie)
        return {};
    const int64_t seconds = frames / 30;
    const int64_t minutes = seconds / 60;
    // Minutes are not folded into hours: 180000 frames give "100:00". From 99 on they need no
    // leading zero.
    if (minutes > 98)
        return QStringLiteral("%1:%2").arg(minutes).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2")
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QImage startPagePicture(int index) {
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor dark(0x40, 0x40, 0x40);
    // Rows use 0 and, for the highlighted movie, 1; the folder button uses 2 for recent movies, 3
    // for the samples, 5 for the desktop and 4 for other folders.
    switch (index) {
    case 0:
    case 1: { // a film frame with a play mark
        p.setPen(QPen(dark, 1));
        p.setBrush(index == 1 ? QColor(0xFF, 0xB0, 0x20) : QColor(0x6A, 0x9F, 0xD8));
        p.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 2, 2);
        QPainterPath play;
        play.moveTo(6, 5.5);
        play.lineTo(11, 8);
        play.lineTo(6, 10.5);
        play.closeSubpath();
        p.fillPath(play, Qt::white);
        break;
    }
    case 2: // a clock
        p.setPen(QPen(dark, 1.2));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.drawLine(QPointF(8, 8), QPointF(8, 4));
        p.drawLine(QPointF(8, 8), QPointF(11, 9));
        break;
    case 5: // a screen
        p.setPen(QPen(dark, 1));
        p.setBrush(QColor(0x7C, 0xB8, 0xE8));
        p.drawRect(QRectF(1.5, 2.5, 13, 9));
        p.drawLine(QPointF(8, 11.5), QPointF(8, 14));
        p.drawLine(QPointF(5, 14.5), QPointF(11, 14.5));
        break;
    default: { // a folder, with a star for the samples
        p.setPen(QPen(dark, 1));
        p.setBrush(QColor(0xF2, 0xC9, 0x4C));
        QPainterPath folder;
        folder.moveTo(1.5, 4.5);
        folder.lineTo(6, 4.5);
        folder.lineTo(7.5, 6);
        folder.lineTo(14.5, 6);
        folder.lineTo(14.5, 13.5);
        folder.lineTo(1.5, 13.5);
        folder.closeSubpath();
        p.drawPath(folder);
        if (index == 3) {
            p.setBrush(Qt::white);
            p.drawEllipse(QRectF(6, 7.5, 4.5, 4.5));
        }
        break;
    }
    }
    return image;
}

// ---- TBtnIntro ----------------------------------------------------------------------------

TBtnIntro::TBtnIntro(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
}

void TBtnIntro::setPicture(const QImage& picture) {
    m_picture = picture;
    update();
}

void TBtnIntro::setPictureIndex(int index) {
    m_pictureIndex = index;
    setPicture(startPagePicture(index));
}

void TBtnIntro::setCaption(const QString& caption) {
    m_caption = caption;
    update();
}

void TBtnIntro::setLengthText(const QString& text) {
    m_length = text;
    update();
}

void TBtnIntro::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Starting from the parent's colour lets a resting row blend into the panel it lies on.
    QColor back = parentWidget() ? parentWidget()->palette().color(QPalette::Window)
                                 : palette().color(QPalette::Window);
    // The clamp keeps each channel in QColor's range: 0xF4 + 20 would be 264 and becomes 255.
    auto shift = [](const QColor& c, int by) {
        return QColor(std::clamp(c.red() + by, 0, 255), std::clamp(c.green() + by, 0, 255),
                      std::clamp(c.blue() + by, 0, 255));
    };
    // Pressed wins over hover, so the row darkens under the pointer instead of staying light.
    if (m_pressed && isEnabled())
        back = shift(back, -20);
    else if (m_hover)
        back = shift(back, 20);
    p.fillRect(rect(), back);
    // Moves picture and texts by one pixel while pressed, so the row looks pushed in.
    const int d = m_pressed ? 1 : 0;
    p.translate(d, d);
    if (!m_picture.isNull())
        p.drawImage(5, (height() - m_picture.height()) / 2, m_picture);
    const QFontMetrics metrics(font());
    QString text = m_caption;
    // The 70 pixels are kept for the picture and the length text. A row 306 wide leaves 236 for
    // the caption, which loses characters from its end without any dots.
    while (!text.isEmpty() && metrics.horizontalAdvance(text) > width() - 70)
        text.chop(1);
    const int x = m_picture.width() + 10;
    p.setPen(Qt::black);
    p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    p.setPen(QColor(0xC0, 0xC0, 0xC0));
    p.drawText(QRect(0, 0, width() - 5, height()), Qt::AlignVCenter | Qt::AlignRight, m_length);
}

void TBtnIntro::mousePressEvent(QMouseEvent* event) {
    // The right button acts on release, where it asks for the menu, and never shows the row as
    // pressed.
    if (event->button() == Qt::RightButton)
        return;
    m_pressed = true;
    update();
}

void TBtnIntro::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        emit menuRequested(event->globalPosition().toPoint());
        return;
    }
    // A click needs a press that began on this row and a left release inside it, so dragging away
    // before letting go cancels it. The signal is sent last, after which nothing of the button is
    // touched.
    const bool was = m_pressed;
    m_pressed = false;
    update();
    if (was && rect().contains(event->position().toPoint()) && event->button() == Qt::LeftButton)
        emit clicked();
}

void TBtnIntro::enterEvent(QEnterEvent*) {
    m_hover = true;
    update();
    emit entered();
}

void TBtnIntro::leaveEvent(QEvent*) {
    m_hover = false;
    update();
    emit left();
}

// ---- TIntroFrame ----------------------------------------------------------------------------

TIntroFrame::TIntroFrame(TMainForm& window, TWorkingFolders& folders, QWidget* parent)
    : QWidget(parent), m_window(window), m_folders(folders) {
    setObjectName(QStringLiteral("IntroFrame"));
    // The panel has a fixed size and its parts lie at fixed places; placePanel only moves the
    // whole. The left column spans x 4 to 324 and the right one 332 to 664, which leaves a margin
    // of 4 in the 668.
    m_myPanel = new QWidget(this);
    m_myPanel->setObjectName(QStringLiteral("MyPanel"));
    m_myPanel->setFixedSize(668, 500);

    m_pFlashIntro = new QWidget(m_myPanel);
    m_pFlashIntro->setObjectName(QStringLiteral("pFlashIntro"));
    m_pFlashIntro->setGeometry(4, 0, 660, 100);
    // Stays empty until playStartMovie adds the player, which then fills the strip.
    new QVBoxLayout(m_pFlashIntro);
    m_pFlashIntro->layout()->setContentsMargins(0, 0, 0, 0);

    // Create New Movie.
    auto* tasks = new QWidget(m_myPanel);
    tasks->setObjectName(QStringLiteral("pTaks"));
    tasks->setGeometry(4, 108, 320, 172);
    setBackground(tasks, panelColour());
    auto* taskColumn = new QVBoxLayout(tasks);
    taskColumn->addWidget(heading(tr("Create New Movie"), tasks));
    struct Create {
        const char* name;
        const char* action;
        QString caption;
        QString hint;
    };
    const Create creates[] = {
        {"btBlank", "ActionBlank", tr("Blank"),
         tr("Create a movie containing a single blank scene ")},
        {"btRecord", "ActionRecordScreen", tr("Record the screen"), {}},
        {"btImportImages", "ActionImportImages", tr("Import Images"), {}},
        {"btImportVideo", "ActionImportVideo", tr("Import Video File"), {}},
    };
    for (const Create& c : creates) {
        QPushButton* b = listButton(c.caption, tasks);
        b->setObjectName(QString::fromLatin1(c.name));
        b->setToolTip(c.hint);
        // Looked up once, here: the window's actions must exist before the page is built, and an
        // action shown or hidden later does not change its button.
        QAction* a = m_window.action(QString::fromLatin1(c.action));
        // A command the program does not offer stays visible but disabled.
        if (!a || !a->isVisible()) {
            b->setEnabled(false);
            b->setToolTip(TMainForm::notAvailableHint(c.caption));
        }
        const bool record = QLatin1String(c.action) == QLatin1String("ActionRecordScreen");
        connect(b, &QPushButton::clicked, this, [this, a, record] {
            // The hint advertises recording, so using that command dismisses it for good.
            if (record)
                clearHint();
            if (a)
                a->trigger();
        });
        taskColumn->addWidget(b);
    }
    taskColumn->addStretch(1);

    // Training and preview.
    m_pageControl = new QTabWidget(m_myPanel);
    m_pageControl->setObjectName(QStringLiteral("PageControl"));
    m_pageControl->setGeometry(4, 288, 320, 204);
    // With the tabs hidden only code turns the pages: 0 is the lessons, 1 the preview.
    m_pageControl->tabBar()->hide();
    auto* training = new QWidget;
    setBackground(training, panelColour());
    auto* trainingColumn = new QVBoxLayout(training);
    trainingColumn->addWidget(heading(tr("Training"), training));
    const QString lessons[] = {tr("Getting started"), tr("How to edit your movie"),
                               tr("How to publish your movie")};
    // Tags count from 1, as openTraining expects them, while the captions count from 0.
    for (int tag = 1; tag <= 3; ++tag) {
        QPushButton* b = listButton(lessons[tag - 1], training);
        b->setObjectName(QStringLiteral("btTutorial%1").arg(tag));
        connect(b, &QPushButton::clicked, this, [this, tag] { openTraining(tag); });
        trainingColumn->addWidget(b);
    }
    trainingColumn->addStretch(1);
    m_pageControl->addTab(training, tr("Training"));
    auto* preview = new QWidget;
    setBackground(preview, panelColour());
    auto* previewColumn = new QVBoxLayout(preview);
    previewColumn->addWidget(heading(tr("Preview"), preview));
    m_image32 = new QLabel(preview);
    m_image32->setObjectName(QStringLiteral("Image32"));
    m_image32->setAlignment(Qt::AlignCenter);
    previewColumn->addWidget(m_image32, 1);
    m_pageControl->addTab(preview, tr("Preview"));

    // Recent movies.
    auto* recent = new QWidget(m_myPanel);
    recent->setObjectName(QStringLiteral("pRecentMovies"));
    recent->setGeometry(332, 108, 332, 384);
    setBackground(recent, panelColour());
    auto* recentColumn = new QVBoxLayout(recent);
    auto* titleRow = new QHBoxLayout;
    m_lbTitle = heading(tr("Recent Movies"), recent);
    m_lbTitle->setObjectName(QStringLiteral("lbTitle"));
    m_lbTitle->setMinimumWidth(10);
    titleRow->addWidget(m_lbTitle, 1);
    m_btTabs = new QToolButton(recent);
    m_btTabs->setObjectName(QStringLiteral("btTabs"));
    m_btTabs->setToolTip(tr("Working Folders"));
    m_btTabs->setPopupMode(QToolButton::InstantPopup);
    m_folderMenu = new QMenu(m_btTabs);
    m_folderMenu->setObjectName(QStringLiteral("PopupMenu"));
    m_btTabs->setMenu(m_folderMenu);
    // Filled each time it opens, so folders and movie counts are those of that moment.
    connect(m_folderMenu, &QMenu::aboutToShow, this, &TIntroFrame::buildWorkingFolderMenu);
    titleRow->addWidget(m_btTabs);
    recentColumn->addLayout(titleRow);

    m_panelFiles = new QWidget(recent);
    m_panelFiles->setObjectName(QStringLiteral("PanelFiles"));
    // This is the window onto the list: m_panel inside it may be taller, and the part that sticks
    // out is clipped.
    m_panelFiles->setFixedHeight(kFilesHeight);
    m_panel = new QWidget(m_panelFiles);
    m_panel->setObjectName(QStringLiteral("Panel"));
    m_rangeBar = new QScrollBar(Qt::Vertical, m_panelFiles);
    m_rangeBar->setObjectName(QStringLiteral("RangeBar"));
    m_rangeBar->hide();
    // The bar counts rows, not pixels: position 3 moves the panel up by 75.
    connect(m_rangeBar, &QScrollBar::valueChanged, this,
            [this](int position) { m_panel->move(0, -position * kButtonStep); });
    recentColumn->addWidget(m_panelFiles);
    auto* open = new QPushButton(tr("Open ..."), recent);
    open->setObjectName(QStringLiteral("btOpenMovie"));
    connect(open, &QPushButton::clicked, this, [this] {
        if (QAction* a = m_window.action(QStringLiteral("ActionOpen")))
            a->trigger();
    });
    recentColumn->addWidget(open, 0, Qt::AlignLeft);
    recentColumn->addStretch(1);

    m_fileMenu = new QMenu(this);
    m_fileMenu->setObjectName(QStringLiteral("ppmFile"));
    QAction* location = m_fileMenu->addAction(tr("Open file location"));
    location->setObjectName(QStringLiteral("itOpenFileLocation"));
    // m_menuPath is set by the row whose menu was opened, just before the menu pops up.
    connect(location, &QAction::triggered, this, [this] {
        openUrl(QUrl::fromLocalFile(QFileInfo(m_menuPath).absolutePath()).toString());
    });

    // The hint over the panel's corner.
    m_iHint = new QWidget(this);
    m_iHint->setObjectName(QStringLiteral("iHint"));
    setBackground(m_iHint, QColor(0xFF, 0xF6, 0xC8));
    auto* hintRow = new QHBoxLayout(m_iHint);
    hintRow->setContentsMargins(6, 3, 6, 3);
    auto* lbHint = new QPushButton(
        tr("Create a new movie by capturing your activities in a running application."), m_iHint);
    lbHint->setObjectName(QStringLiteral("lbHint"));
    lbHint->setFlat(true);
    lbHint->setCursor(Qt::PointingHandCursor);
    connect(lbHint, &QPushButton::clicked, this, &TIntroFrame::clearHint);
    hintRow->addWidget(lbHint);
    m_iHint->adjustSize();
    // Shown until clearHint has stored that the user is done with it.
    m_iHint->setVisible(programSettings().startPageHint());

    // After 200 ms the lessons return, unless showPreview stops the timer first because another
    // row was entered. Without this delay the page would flicker while the pointer moves down the
    // list.
    m_timer.setInterval(200);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { m_pageControl->setCurrentIndex(0); });

    m_pageControl->setCurrentIndex(0);
    // Has to come last, since it uses the title, the folder button, the list panel and the bar
    // made above.
    updateRecentList();
}

TIntroFrame::~TIntroFrame() = default;

void TIntroFrame::clearHint() {
    programSettings().setStartPageHint(false);
    m_iHint->hide();
}

QString TIntroFrame::title() const {
    return m_lbTitle->text();
}

std::vector<TBtnIntro*> TIntroFrame::movieButtons() const {
    std::vector<TBtnIntro*> out;
    for (QObject* child : m_panel->children())
        if (auto* b = qobject_cast<TBtnIntro*>(child))
            out.push_back(b);
    // Sorted by height on the page, which gives the rows the same order as m_paths.
    std::sort(out.begin(), out.end(), [](TBtnIntro* a, TBtnIntro* b) { return a->y() < b->y(); });
    return out;
}

// Decides what the list shows, fills m_paths to match and sets title and picture, then leaves the
// rows to buildMovieButtons. Call it after any change of the folders or of their selection.
void TIntroFrame::updateRecentList() {
    m_paths.clear();
    int highlighted = -1;
    const TWorkingFolders::Folder* folder = m_folders.selected();
    // A selected folder that has gone from the disk is deselected, and the page falls back to the
    // recent movies.
    if (folder && !QFileInfo(QString::fromStdString(folder->path)).isDir()) {
        m_folders.setSelectedIndex(-1);
        folder = nullptr;
    }
    QString title;
    int picture = 2;
    if (!folder) {
        title = tr("Recent Movies");
        for (const std::string& entry : programSettings().recentFiles()) {
            const QString path = QString::fromStdString(entry);
            // Files that no longer exist are left out, so a row's index can differ from the
            // entry's place in the settings.
            if (!path.isEmpty() && QFileInfo(path).isFile())
                m_paths << path;
        }
    } else {
        const QString path = QString::fromStdString(folder->path);
        title = QString::fromStdString(extractLastFolderName(folder->path));
        const QString samples = QString::fromStdString(ucommon().samplesFolder);
        // Folder paths are compared as whole strings and joined directly with file names below, so
        // they have to end in a slash; the desktop's path is given one to match.
        const QString desktop = QString::fromStdString(withTrailingSlash(desktopFolder().string()));
        picture = path == samples ? 3 : path == desktop ? 5 : 4;
        for (const QString& file : moviesOf(path)) {
            // lastFile holds a name without extension, as openMovie stores it. The size of m_paths
            // before the append is the index this movie is about to get.
            if (!folder->lastFile.empty() &&
                withoutExtension(file).compare(QString::fromStdString(folder->lastFile),
                                               Qt::CaseInsensitive) == 0)
                highlighted = int(m_paths.size());
            m_paths << path + file;
        }
    }
    // The title is cut from its end until it fits.
    const QFontMetrics metrics(m_lbTitle->font());
    // Before the first layout the label may not have its real width yet, so at least 200 pixels
    // are assumed.
    const int room = std::max(m_lbTitle->width(), 200);
    if (metrics.horizontalAdvance(title) > room) {
        // Measured with the dots included, so the finished title fits as well.
        while (!title.isEmpty() && metrics.horizontalAdvance(title + QStringLiteral("...")) > room)
            title.chop(1);
        title += QStringLiteral("...");
    }
    m_lbTitle->setText(title);
    const QImage glyph = startPagePicture(picture);
    // Puts the picture on a face two pixels larger in the button's colour, which gives it a margin
    // of one pixel all round. The temporary painter ends with its statement, before the face is
    // turned into a pixmap.
    QImage face(glyph.width() + 2, glyph.height() + 2, QImage::Format_ARGB32_Premultiplied);
    face.fill(palette().color(QPalette::Button));
    QPainter(&face).drawImage(1, 1, glyph);
    m_btTabs->setIcon(QIcon(QPixmap::fromImage(face)));
    m_btTabs->setProperty("picture", picture);
    buildMovieButtons(highlighted);
}

// Replaces all rows by one for each path in m_paths. The index to highlight is -1 when there is
// none.
void TIntroFrame::buildMovieButtons(int highlighted) {
    // Hidden during the rebuild, so the rows do not appear one by one.
    m_panel->hide();
    // movieButtons returns its own vector, so deleting the buttons does not disturb the loop.
    for (TBtnIntro* b : movieButtons())
        delete b;
    const int count = int(m_paths.size());
    const bool bar = count > 10;
    // Rows get 310 pixels, or 294 when the bar takes its 16.
    const int width = 332 - 22 - (bar ? 16 : 0);
    m_panelFiles->setFixedWidth(332 - 22);
    m_rangeBar->setVisible(bar);
    m_rangeBar->setGeometry(m_panelFiles->width() - 16, 0, 16, kFilesHeight);
    // 250 / 25 gives the 10 rows that fit. With 14 movies the bar runs from 0 to 4, and position 4
    // shows the last ten.
    const int window = (kFilesHeight - 2) / kButtonStep;
    m_rangeBar->setRange(0, std::max(count - window, 0));
    m_rangeBar->setPageStep(window);
    m_rangeBar->setValue(0);
    // Needed besides setValue: a bar already at 0 sends no valueChanged, so the panel would not be
    // moved by it.
    m_panel->move(0, 0);
    const QFont font(QStringLiteral("Tahoma"), 8);
    int y = 1;
    TPackFiles header;
    for (int i = 0; i < count; ++i, y += kButtonStep) {
        const QString& path = m_paths[i];
        auto* b = new TBtnIntro(m_panel);
        b->setGeometry(4, y, width - 4, kButtonHeight);
        b->setFont(font);
        b->setPictureIndex(i == highlighted ? 1 : 0);
        b->setCaption(QFileInfo(withoutExtension(path)).fileName());
        b->setToolTip(path);
        // A file whose header cannot be read keeps its row, only without a length.
        if (header.readHeader(path.toStdString(), TPackFiles::kReadMovieLength).ok())
            b->setLengthText(movieLengthText(header.movieLength()));
        // The row remembers its index, not its path, which holds only as long as m_paths is not
        // changed without rebuilding the rows.
        connect(b, &TBtnIntro::clicked, this, [this, i] { openMovie(i); });
        connect(b, &TBtnIntro::entered, this, [this, i] { showPreview(i); });
        connect(b, &TBtnIntro::left, this, &TIntroFrame::hidePreview);
        connect(b, &TBtnIntro::menuRequested, this, [this, i](const QPoint& at) {
            m_menuPath = m_paths.value(i);
            m_fileMenu->popup(at);
        });
        // A child created after its parent was first shown stays hidden until it is shown itself.
        b->show();
    }
    // Brings the highlighted row to the top, or as near as the range allows: row 12 of 14 is
    // limited to position 4 and is still in view.
    if (highlighted >= 0)
        m_rangeBar->setValue(std::min(highlighted, m_rangeBar->maximum()));
    // After the loop y is 1 + 25 for each row, so the height is the rows plus 2; wheelEvent takes
    // those 2 off again.
    m_panel->resize(width, y + 1);
    m_panel->show();
    m_panelFiles->setVisible(count > 0);
}

void TIntroFrame::openMovie(int index) {
    if (index < 0 || index >= int(m_paths.size()))
        return;
    // A copy keeps the path valid even if m_paths is rebuilt while the project opens.
    const QString path = m_paths[index];
    // The file may have been moved or deleted since the list was built.
    if (!QFileInfo(path).isFile()) {
        TMessageBoxEx::show(tr("Could not open the file. The file was not found."), kMbOk,
                            kMbIconError);
        return;
    }
    // A movie that is already open is left alone, and the folder's last file does not change
    // either.
    if (m_window.projects().indexOfFile(path.toStdString()) >= 0)
        return;
    // Only a working folder remembers its last movie, which updateRecentList highlights next time.
    // In the recent list nothing is stored here.
    if (m_folders.selected())
        m_folders.setLastFile(m_folders.selectedIndex(),
                              QFileInfo(withoutExtension(path)).fileName().toStdString());
    m_window.openProject(path);
    m_window.updateWorkspace();
}

void TIntroFrame::showPreview(int index) {
    // Stopping the timer keeps a pending return to the lessons from hiding the new preview.
    m_timer.stop();
    // Back to the lessons first, so a movie without a readable thumbnail does not leave the
    // previous movie's picture standing.
    m_pageControl->setCurrentIndex(0);
    if (index < 0 || index >= int(m_paths.size()))
        return;
    TPackFiles header;
    if (!header.readHeader(m_paths[index].toStdString(), TPackFiles::kReadThumbnail).ok())
        return;
    m_image32->setPixmap(QPixmap::fromImage(header.thumbnail()));
    m_pageControl->setCurrentIndex(1);
}

void TIntroFrame::openTraining(int tag) {
    // In the order of the lesson buttons: tag 2 opens the page on editing. Other tags do nothing.
    const QString pages[] = {helpPage("getting_started"), helpPage("editing"),
                             helpPage("publishing")};
    if (tag >= 1 && tag <= 3)
        openHelpPage(pages[tag - 1]);
}

void TIntroFrame::buildWorkingFolderMenu() {
    m_folderMenu->clear();
    QAction* recent = m_folderMenu->addAction(tr("Recent Movies"));
    recent->setObjectName(QStringLiteral("itRecentMovies"));
    recent->setCheckable(true);
    // The check marks are set anew on each opening, so the entries need no action group to exclude
    // one another.
    recent->setChecked(m_folders.selectedIndex() < 0);
    connect(recent, &QAction::triggered, this, [this] { selectWorkingFolder(-1); });
    m_folderMenu->addSeparator();
    bool listed = false;
    for (int i = 0; i < m_folders.count(); ++i) {
        const std::string& path = m_folders.at(i).path;
        // Missing folders are skipped, but i stays the index in m_folders, so the entries still
        // select the right folder when their place in the menu differs.
        if (!QFileInfo(QString::fromStdString(path)).isDir())
            continue;
        const QStringList movies = moviesOf(QString::fromStdString(path));
        QAction* a =
            m_folderMenu->addAction(QStringLiteral("%1 (%2)")
                                        .arg(QString::fromStdString(extractLastFolderName(path)))
                                        .arg(movies.size()));
        a->setCheckable(true);
        a->setChecked(i == m_folders.selectedIndex());
        connect(a, &QAction::triggered, this, [this, i] { selectWorkingFolder(i); });
        listed = true;
    }
    // Without a listed folder the separator above already stands before the last entry.
    if (listed)
        m_folderMenu->addSeparator();
    QAction* manage = m_folderMenu->addAction(tr("Manage Working Folders..."));
    manage->setObjectName(QStringLiteral("itManage"));
    connect(manage, &QAction::triggered, this, [this] {
        manageWorkingFolders(m_folders, &m_window);
        // Refreshes the list afterwards, as the selected folder may have been changed or removed.
        updateRecentList();
    });
}

// An index of -1 stands for the recent movies.
void TIntroFrame::selectWorkingFolder(int index) {
    m_folders.setSelectedIndex(index);
    updateRecentList();
}

// Answers false and changes nothing when the file is missing or the player cannot be used;
// otherwise the answer is whether the movie loaded.
bool TIntroFrame::playStartMovie(const QString& file) {
    if (!QFileInfo(file).isFile() || !TShockwaveFlashEx::playerUsable())
        return false;
    // Created once and reused, so the movie's commands are connected to the window only once.
    if (!m_flash) {
        m_flash = new TShockwaveFlashEx(m_pFlashIntro);
        m_flash->setObjectName(QStringLiteral("StartMovie"));
        m_flash->setMenu(false);
        m_pFlashIntro->layout()->addWidget(m_flash);
        connect(m_flash, &TShockwaveFlashEx::fsCommand, &m_window, &TMainForm::introCommand);
    }
    m_flash->setBackgroundColor(fromQColor(palette().color(QPalette::Button)));
    // Remembered before loading, because setStartMovieShown loads the same file again.
    m_startMovieFile = file;
    m_startMovieShown = true;
    return m_flash->loadMovieFromFile(file);
}

void TIntroFrame::setStartMovieShown(bool shown) {
    // Does nothing before a start movie was played or when the state is already the one asked for,
    // so repeated calls do not restart the movie.
    if (!m_flash || m_startMovieFile.isEmpty() || shown == m_startMovieShown)
        return;
    m_startMovieShown = shown;
    // Hiding unloads the movie instead of hiding the player; showing loads it from its file again.
    if (shown)
        m_flash->loadMovieFromFile(m_startMovieFile);
    else
        m_flash->unloadMovie();
}

void TIntroFrame::placePanel() {
    const int x = std::max((width() - m_myPanel->width()) / 2, 0);
    // Half the height of the intro strip lifts the panel above the centre: a page 900 high gives
    // (900 - 500) / 2 - 50 = 150. In a page too small for the panel the position stops at 0, so
    // its top left corner stays visible.
    const int y = std::max((height() - m_myPanel->height()) / 2 - m_pFlashIntro->height() / 2, 0);
    m_myPanel->move(x, y);
    // The hint belongs to the page, not to the panel, so it can stick out 10 pixels to the left;
    // it has to be moved along and raised over the panel.
    m_iHint->move(std::max(x - 10, 0), y + 42);
    m_iHint->raise();
}

void TIntroFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placePanel();
}

void TIntroFrame::wheelEvent(QWheelEvent* event) {
    if (!m_panelFiles->isVisible() || !m_rangeBar->isVisible())
        return;
    // Rows to move per wheel event, at least one: 11 movies give 252 / 275, rounded to 1, and 30
    // give 252 / 750, rounded to 0 and lifted to 1. The inner limit prevents a division by zero.
    const int step =
        std::max(1, int(std::lround(double(kFilesHeight) / std::max(m_panel->height() - 2, 1))));
    m_rangeBar->setValue(m_rangeBar->value() + (event->angleDelta().y() < 0 ? step : -step));
    event->accept();
}

} // namespace sc
