// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/colour_utils.h"
#include "common/common_unit.h"
#include "common/compressed_bitmap.h"
#include "common/image_utils.h"
#include "common/path_resolver.h"
#include "common/ui/control_paint.h"
#include "common/ui/gradient_presets.h"
#include "common/ui/shell_services.h"
#include "model/project.h"
#include "publishing/pages/project_pages.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace sc {

namespace fs = std::filesystem;

namespace {

// Written as chooseGalleryPicture stores its names: relative to the wallpapers folder, with
// backslashes.
constexpr char kDefaultWallpaper[] = "Abstract\\Abstract 01.jpg";
constexpr int kPreviewWidth = 160;
constexpr int kPreviewHeight = 100;

QColor qcolour(TColor c) {
    return QColor(redOf(c), greenOf(c), blueOf(c));
}

// The error_code form does not throw on a file system error, so a missing or unreachable file
// simply counts as no file.
bool isFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

} // namespace

// The inverse of opacityStored for whole percentages: 50 is stored as 128, and 128 is 50.2 %,
// shown as 50. The other way round is not exact, since 127 also shows as 50 and is written back as
// 128 at the next store().
int opacityPercent(int stored) {
    return int(std::lround(stored * 100.0 / 255.0));
}

int opacityStored(int percent) {
    // Halves go to the even neighbour: 50 % is 127.5 and gives 128.
    return int(std::nearbyint(percent / 100.0 * 255.0));
}

// ---- Watermark ----------------------------------------------------------------

TPWFrame::TPWFrame(QWidget* parent, TKProject& project) : TProjectPage(parent, project) {
    setObjectName(QStringLiteral("PWFrame"));
    auto* column = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout;
    auto* open = new QPushButton(tr("Open"), this);
    open->setObjectName(QStringLiteral("btOpen"));
    m_view = new QPushButton(tr("View"), this);
    m_view->setObjectName(QStringLiteral("btView"));
    m_remove = new QPushButton(tr("Remove"), this);
    m_remove->setObjectName(QStringLiteral("btRemove"));
    buttons->addWidget(open);
    buttons->addWidget(m_view);
    buttons->addWidget(m_remove);
    column->addLayout(buttons);
    // Takes the place of the options while there is no picture; showPictureState switches between
    // the two.
    m_none = new QLabel(tr("no watermark") + QLatin1Char('\n') + tr("press 'open' button"), this);
    m_none->setAlignment(Qt::AlignCenter);
    column->addWidget(m_none);

    m_options = new QWidget(this);
    column->addWidget(m_options);
    auto* form = new QFormLayout(m_options);
    auto* corners = new QHBoxLayout;
    // By corner value: 0 right-top, 1 right-bottom, 2 left-top, 3 left-bottom.
    const struct {
        const char* name;
        const char* text;
    } cornerDefs[] = {{"btUpRight", "Right-Top"},
                      {"btDownRight", "Right-Bottom"},
                      {"btUpLeft", "Left-Top"},
                      {"btDownLeft", "Left-Bottom"}};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QToolButton(m_options);
        b->setObjectName(QString::fromLatin1(cornerDefs[i].name));
        b->setText(tr(cornerDefs[i].text));
        b->setCheckable(true);
        // Qt keeps auto-exclusive buttons exclusive among those with the same parent, so all four
        // must be children of m_options.
        b->setAutoExclusive(true);
        corners->addWidget(b);
        m_corners[size_t(i)] = b;
    }
    form->addRow(tr("Corner"), corners);
    auto gauge = [&](const char* name, const char* label, int max, const QString& suffix) {
        auto* box = new QSpinBox(m_options);
        box->setObjectName(QString::fromLatin1(name));
        box->setRange(0, max);
        box->setSuffix(suffix);
        form->addRow(tr(label), box);
        return box;
    };
    m_x = gauge("gpX", "X :", 100, QString());
    m_y = gauge("gpY", "Y :", 100, QString());
    m_transparent = new QCheckBox(tr("Transparent"), m_options);
    m_transparent->setObjectName(QStringLiteral("ckTransparent"));
    form->addRow(QString(), m_transparent);
    m_opacity = gauge("gpOpacity", "Opacity", 100, QStringLiteral(" %"));
    m_url = new QLineEdit(m_options);
    m_url->setObjectName(QStringLiteral("edURL"));
    // A longer stored text is cut to 50 characters when it is set below, and store() saves what
    // the field then holds.
    m_url->setMaxLength(50);
    form->addRow(tr("URL"), m_url);

    setTag(1);
    const TKLogo& l = project.settings().logo;
    // A stored corner above 3 would index past the array, so it is shown as 3, left-bottom.
    m_corners[std::min<size_t>(l.corner, 3)]->setChecked(true);
    m_x->setValue(l.marginX);
    m_y->setValue(l.marginY);
    m_transparent->setChecked(l.transparent);
    m_opacity->setValue(opacityPercent(l.opacity));
    m_url->setText(QString::fromStdString(l.url));
    setTag(0);
    showPictureState();

    // Changing the corner toggles two buttons, the old one off and the new one on. Acting only on
    // the second saves the change once. These connects follow the filling above, so opening the
    // page does not call store().
    for (QToolButton* b : m_corners)
        connect(b, &QToolButton::toggled, this, [this](bool on) {
            if (on)
                store();
        });
    for (QSpinBox* box : {m_x, m_y, m_opacity})
        connect(box, &QSpinBox::valueChanged, this, [this] { store(); });
    connect(m_transparent, &QCheckBox::toggled, this, [this] { store(); });
    connect(m_url, &QLineEdit::textChanged, this, [this] { store(); });
    connect(open, &QPushButton::clicked, this, [this] {
        const QString file = askPagePicture(this);
        if (!file.isEmpty())
            setPicture(file);
    });
    connect(m_view, &QPushButton::clicked, this, [this] {
        setTag(1);
        showPagePicture(this, logoFile(), tr("Watermark"));
        setTag(0);
    });
    connect(m_remove, &QPushButton::clicked, this, [this] { removePicture(); });
    resize(340, sizeHint().height());
}

// The presence of this file in the work folder is what tells the page that there is a watermark;
// showPictureState looks for it on disk and consults no setting.
fs::path TPWFrame::logoFile() const {
    return fs::path(m_project.workFolder()) / "logo.sc51";
}

// Must be called after each step that may create or delete the logo file, as the constructor,
// setPicture and removePicture do; nothing here watches the folder.
void TPWFrame::showPictureState() {
    const bool present = isFile(logoFile());
    m_view->setVisible(present);
    m_remove->setVisible(present);
    m_options->setVisible(present);
    m_none->setVisible(!present);
}

// Each edit writes all the fields, not just the one that changed, so every control must already
// show its stored value before store() may run. That is why the constructor fills them first.
void TPWFrame::store() {
    if (!storing())
        return;
    TKLogo& l = m_project.settings().logo;
    // The position in m_corners is the stored corner value. If no button is checked, the old
    // corner stays.
    for (size_t i = 0; i < m_corners.size(); ++i)
        if (m_corners[i]->isChecked())
            l.corner = uint8_t(i);
    l.marginX = m_x->value();
    l.marginY = m_y->value();
    l.transparent = m_transparent->isChecked();
    // The gauge runs from 0 to 100, so the converted value lies between 0 and 255 and fits the
    // byte.
    l.opacity = uint8_t(opacityStored(m_opacity->value()));
    l.url = m_url->text().toStdString();
    markChanged();
}

// A failed import returns before the project is marked as changed. On success the picture is
// already in the work folder, so only the visible controls need refreshing.
bool TPWFrame::setPicture(const QString& file) {
    if (!importPagePicture(file, logoFile()))
        return false;
    markChanged();
    showPictureState();
    return true;
}

// Deletes only the picture; corner, margins, opacity and URL stay in the settings and apply again
// to the next one. A failed delete raises no error, but showPictureState looks at the disk again,
// so the options then stay visible.
void TPWFrame::removePicture() {
    std::error_code ec;
    fs::remove(logoFile(), ec);
    markChanged();
    showPictureState();
}

// ---- Background ---------------------------------------------------------------

QImage gradientPreview(TColor colour1, TColor colour2, int width, int height) {
    // At least one pixel each way, which also keeps the division by h below from dividing by zero.
    QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    const int h = image.height();
    for (int j = 0; j < h; ++j) {
        // The weight of the second colour in 256ths, growing downwards from 0. It stays below 256,
        // so the last row comes close to colour2 without reaching it: with 100 rows, row 99 has
        // weight 253, and a channel going from 0 to 255 ends at 252.
        const int weight = j * 256 / h;
        auto mix = [weight](int a, int b) { return (a * (256 - weight) + b * weight) / 256; };
        const QRgb row = qRgb(mix(redOf(colour1), redOf(colour2)),
                              mix(greenOf(colour1), greenOf(colour2)),
                              mix(blueOf(colour1), blueOf(colour2)));
        // Filled through scanLine row by row, as a row is a single colour. Format_RGB32 has 32
        // bits per pixel, which is what makes the cast to QRgb valid.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(j));
        std::fill(line, line + image.width(), row);
    }
    return image;
}

TProjGFrame::TProjGFrame(QWidget* parent, TKProject& project) : TProjectPage(parent, project) {
    setObjectName(QStringLiteral("ProjGFrame"));
    auto* row = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    row->addLayout(left);
    const struct {
        const char* name;
        const char* text;
    } modes[] = {{"rbSolid", "Solid"}, {"rbGradient", "Gradient"}, {"rbWallpaper", "Wallpaper"}};
    // The order of the buttons is the stored backgroundType: 0 solid, 1 gradient, 2 wallpaper.
    // m_sheets uses the same numbers, and drawPreview relies on the two agreeing.
    for (int i = 0; i < 3; ++i) {
        auto* b = new QRadioButton(tr(modes[i].text), this);
        b->setObjectName(QString::fromLatin1(modes[i].name));
        left->addWidget(b);
        m_modes[size_t(i)] = b;
    }
    const struct {
        const char* name;
        const char* text;
        int sheet;
    } colours[] = {{"clbSolid", "Fill Color", 0},
                   {"clbGradient1", "Fill Color 1", 1},
                   {"clbGradient2", "Fill Color 2", 1}};
    for (int s = 0; s < 3; ++s) {
        m_sheets[s] = new QWidget(this);
        new QVBoxLayout(m_sheets[s]);
        m_sheets[s]->layout()->setContentsMargins(0, 0, 0, 0);
        left->addWidget(m_sheets[s]);
    }
    // Here i is the index into m_colours: 0 is the solid fill, 1 and 2 are the top and bottom of
    // the gradient. Both gradient buttons share sheet 1.
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(tr(colours[i].text), m_sheets[colours[i].sheet]);
        b->setObjectName(QString::fromLatin1(colours[i].name));
        m_sheets[colours[i].sheet]->layout()->addWidget(b);
        m_colourButtons[size_t(i)] = b;
        connect(b, &QPushButton::clicked, this, [this, i] { pickColour(i); });
    }
    // Preset gradients: a pick sets both colours and closes the popup.
    m_presets = new TPopupForm(m_sheets[1]);
    m_presets->setObjectName(QStringLiteral("pfGradientPresets"));
    m_presets->setCaption(tr("Presets"));
    m_presets->setMinimumSize(80, 24);
    m_sheets[1]->layout()->addWidget(m_presets);
    connect(m_presets, &TPopupForm::formPopupActivate, this, [this](TPopupWindow* popup) {
        // A new page is made each time the popup opens and is discarded when it closes, so no
        // choice is carried over from the last time.
        auto* page = new TGradientsFrame;
        page->onChosen = [this, page] {
            // The solid colour is passed back unchanged, because a preset replaces only the
            // gradient's two colours.
            setColours(m_colours[0], fromQColor(page->firstColour()), fromQColor(page->secondColour()));
            m_presets->popupDeactivated();
        };
        popup->hostPage(page);
    });
    connect(m_presets, &TPopupForm::formPopupDeactivate, this, [](TPopupWindow* popup) {
        // Deletion is put off to the event loop because the close can start inside the page's own
        // onChosen, and deleting the page at once would destroy the callback while it is still
        // running.
        for (auto* page : popup->findChildren<TGradientsFrame*>())
            page->deleteLater();
    });
    auto* gallery = new QPushButton(tr("Gallery"), m_sheets[2]);
    gallery->setObjectName(QStringLiteral("btPreset"));
    auto* open = new QPushButton(tr("Open"), m_sheets[2]);
    open->setObjectName(QStringLiteral("btOpen"));
    m_sheets[2]->layout()->addWidget(gallery);
    m_sheets[2]->layout()->addWidget(open);
    // Each sheet as tall as the tallest, so the page, sized once, holds the
    // gradient's two colours and presets as well as the one solid colour.
    int tallest = 0;
    // Measured before the stretches are added and before drawPreview hides two of the sheets.
    for (QWidget* sheet : m_sheets)
        tallest = std::max(tallest, sheet->sizeHint().height());
    for (QWidget* sheet : m_sheets) {
        static_cast<QVBoxLayout*>(sheet->layout())->addStretch(1);
        sheet->setMinimumHeight(tallest);
    }
    left->addStretch(1);
    m_preview = new QLabel(this);
    m_preview->setObjectName(QStringLiteral("Image"));
    m_preview->setToolTip(tr("Preview"));
    m_preview->setFixedSize(kPreviewWidth, kPreviewHeight);
    row->addWidget(m_preview);

    const TKProjectSettings& s = project.settings();
    m_colours[0] = s.backgroundColor1;
    m_colours[1] = s.backgroundColor2;
    m_colours[2] = s.backgroundColor3;
    m_wallpaper = s.backgroundPicture;
    // A custom picture whose file went away falls back to the first
    // gallery picture.
    if (m_wallpaper == "custom" && !isFile(fs::path(project.workFolder()) / "wallpaper.sc51")) {
        m_wallpaper = kDefaultWallpaper;
        // Written straight to the settings, since store() would also need the mode buttons, which
        // are not set yet. This happens whatever the background type is, so merely opening the
        // page can mark the project as changed.
        project.settings().backgroundPicture = m_wallpaper;
        markChanged();
    }
    setTag(1);
    // A stored type above 2 is shown as wallpaper, which keeps the index inside the array.
    m_modes[std::min<size_t>(s.backgroundType, 2)]->setChecked(true);
    setTag(0);
    drawPreview();

    for (QRadioButton* b : m_modes)
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                store();
        });
    connect(gallery, &QPushButton::clicked, this, [this] { openGallery(); });
    connect(open, &QPushButton::clicked, this, [this] {
        const QString file = askPagePicture(this);
        if (!file.isEmpty())
            setCustomPicture(file);
    });
    // drawPreview has already hidden two of the sheets, so the size hint counts only one. As all
    // three have the same minimum height, the page need not grow when the mode changes.
    resize(340, sizeHint().height());
}

// The page edits its own copies, m_colours and m_wallpaper; this is where they reach the settings,
// together with the mode. Changing a copy without calling store() leaves both the project and the
// preview as they were.
void TProjGFrame::store() {
    if (!storing())
        return;
    TKProjectSettings& s = m_project.settings();
    for (size_t i = 0; i < m_modes.size(); ++i)
        if (m_modes[i]->isChecked())
            s.backgroundType = uint8_t(i);
    s.backgroundColor1 = m_colours[0];
    s.backgroundColor2 = m_colours[1];
    s.backgroundColor3 = m_colours[2];
    s.backgroundPicture = m_wallpaper;
    markChanged();
    drawPreview();
}

// Sets all three before the single store(), so the project is not saved with one new gradient
// colour and one old one.
void TProjGFrame::setColours(TColor solid, TColor gradient1, TColor gradient2) {
    m_colours[0] = solid;
    m_colours[1] = gradient1;
    m_colours[2] = gradient2;
    store();
}

void TProjGFrame::pickColour(int which) {
    setTag(1);
    const QColor chosen = QColorDialog::getColor(qcolour(m_colours[size_t(which)]), this);
    setTag(0);
    // Qt returns an invalid colour when the dialog is cancelled; the old colour then stays and
    // nothing is marked as changed.
    if (!chosen.isValid())
        return;
    m_colours[size_t(which)] = rgbColor(chosen.red(), chosen.green(), chosen.blue());
    store();
}

// Uses the image browser if the shell services supply one, otherwise an ordinary file dialog
// opened in the gallery's Abstract folder. Either may return a file from elsewhere, which
// chooseGalleryPicture turns down without changing anything.
void TProjGFrame::openGallery() {
    const fs::path folder = m_project.context().folders().wallpapersFolder;
    setTag(1);
    const auto& browse = shellServices().browseImages;
    const QString file =
        browse
            ? browse(QString::fromStdString(folder.string()), tr("Gallery"),
                     QStringLiteral("Abstract"), QStringLiteral(".jpg"))
            : QFileDialog::getOpenFileName(this, tr("Gallery"),
                                           QString::fromStdString((folder / "Abstract").string()),
                                           tr("Pictures (*.jpg)"));
    setTag(0);
    if (!file.isEmpty())
        chooseGalleryPicture(file.toStdString());
}

bool TProjGFrame::chooseGalleryPicture(const fs::path& file) {
    // cleanPath resolves ".." and drops a trailing slash, so the prefix test compares real
    // locations. The slash added to root keeps a sibling folder out: with root C:/Wall,
    // C:/Wall2/a.jpg does not match.
    const QString root =
        QDir::cleanPath(QString::fromStdString(m_project.context().folders().wallpapersFolder));
    const QString path = QDir::cleanPath(QString::fromStdString(file.string()));
    if (!path.startsWith(root + QLatin1Char('/'), Qt::CaseInsensitive) || !isFile(file))
        return false;
    std::error_code ec;
    // The imported copy is no longer used once a gallery picture is chosen. A failure to delete it
    // is ignored, as m_wallpaper decides which picture is shown.
    fs::remove(fs::path(m_project.workFolder()) / "wallpaper.sc51", ec);
    // Stored relative to the gallery with "\" separators.
    m_wallpaper =
        path.mid(root.size() + 1).replace(QLatin1Char('/'), QLatin1Char('\\')).toStdString();
    store();
    return true;
}

// The picture is copied into the work folder under a fixed name, and the word "custom" stands for
// that copy in the settings. If the import fails, m_wallpaper keeps its former value.
bool TProjGFrame::setCustomPicture(const QString& file) {
    if (!importPagePicture(file, fs::path(m_project.workFolder()) / "wallpaper.sc51"))
        return false;
    m_wallpaper = "custom";
    store();
    return true;
}

void TProjGFrame::drawPreview() {
    // The mode is read from the buttons and not from the settings, so the constructor can draw
    // before anything has been stored. With no button checked it is solid.
    int mode = 0;
    for (size_t i = 0; i < m_modes.size(); ++i)
        if (m_modes[i]->isChecked())
            mode = int(i);
    for (int s = 0; s < 3; ++s)
        m_sheets[s]->setVisible(s == mode);
    QImage picture(kPreviewWidth, kPreviewHeight, QImage::Format_RGB32);
    if (mode == 0) {
        picture.fill(qcolour(m_colours[0]));
    } else if (mode == 1) {
        picture = gradientPreview(m_colours[1], m_colours[2], kPreviewWidth,
                                  kPreviewHeight);
    } else {
        QImage wallpaper;
        const auto path =
            m_wallpaper == "custom"
                ? std::optional(fs::path(m_project.workFolder()) / "wallpaper.sc51")
                : resolveStoredName(m_project.context().folders().wallpapersFolder, m_wallpaper);
        // The two sources differ in format: the imported copy is a compressed bitmap, while a
        // gallery picture is an ordinary image file. The test on path comes first because the
        // stored name may not resolve to a file.
        const bool ok =
            path && (m_wallpaper == "custom" ? loadCompressedBitmap(wallpaper, *path).ok()
                                             : loadBitmapFile(path->string(), wallpaper));
        // Grey remains as the preview when the wallpaper cannot be found or loaded.
        picture.fill(Qt::gray);
        if (ok)
            picture = wallpaper.scaled(kPreviewWidth, kPreviewHeight, Qt::IgnoreAspectRatio,
                                       Qt::SmoothTransformation);
    }
    m_preview->setPixmap(QPixmap::fromImage(picture));
}

} // namespace sc
