// SPDX-License-Identifier: GPL-3.0-or-later
#include "characters/ui/character_thumbs.h"

#include "characters/character_utils.h"
#include "common/file_utils.h"
#include "common/path_resolver.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <fstream>

namespace sc {

namespace {

// Shows a character model's animation clips as a scrollable grid of pictures under category
// captions. The depot's getDir() loads a folder on first request and returns the same
// TKCharacterThumbsDir afterwards. load() fixes each cell's rectangle in content coordinates, and
// the frame shifts these by the scroll value for both painting and hit testing, so the two must
// use the same offset. The frame holds a plain pointer to a dir that the depot owns, so the depot
// must outlive that use.
std::string capitalised(std::string s) {
    s = lowerCase(std::move(s));
    if (!s.empty())
        s[0] = char(std::toupper(static_cast<unsigned char>(s[0])));
    return s;
}

// Stored names differ in case from the files (and use backslashes).
std::filesystem::path subPath(const std::filesystem::path& base, const std::string& relative) {
    // A name that cannot be resolved gives the base folder itself. For a picture this is no
    // regular file, so loadAnimationThumbnail() draws its figure instead.
    return resolveStoredName(base, relative).value_or(base);
}

// The last part of a clip name.
std::string clipCaption(const std::string& name) {
    const size_t slash = name.find_last_of('\\');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

} // namespace

QImage loadAnimationThumbnail(const std::filesystem::path& pngFile, const std::string& caption) {
    QImage picture(70, 63, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QImage stored;
    if (std::filesystem::is_regular_file(pngFile) &&
        stored.load(QString::fromStdString(pngFile.string()))) {
        QPainter p(&picture);
        // A stored picture of another size is stretched to the cell's 70 by 63.
        p.drawImage(QRect(0, 0, 70, 63), stored);
        return picture;
    }
    // A figure standing in until the clip's own picture is made.
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(150, 150, 160));
    p.drawEllipse(QRectF(29, 6, 12, 13));
    p.drawRoundedRect(QRectF(25, 21, 20, 24), 5, 5);
    p.drawRect(QRectF(27, 44, 6, 16));
    p.drawRect(QRectF(37, 44, 6, 16));
    // The hue comes from the caption's hash, so one caption keeps one colour and different clips
    // are easier to tell apart. The remainder keeps it within 0 to 359, as fromHsv() needs.
    const uint hue = qHash(QString::fromStdString(caption)) % 360;
    p.setBrush(QColor::fromHsv(int(hue), 120, 200));
    p.drawRoundedRect(QRectF(25, 21, 20, 10), 4, 4);
    return picture;
}

// ---- dir --------------------------------------------------------------------------------

void TKCharacterThumbsDir::load(const std::filesystem::path& charactersFolder,
                                const std::string& model, const std::string& folder) {
    m_model = model;
    m_folder = folder;
    m_items.clear();
    m_categories.clear();
    const std::filesystem::path animations = charactersFolder / model / "Animations";
    const std::filesystem::path path = subPath(animations, folder);
    if (!std::filesystem::is_directory(path))
        return;
    std::vector<std::string> names;
    // When reorder.txt can be opened, it alone decides which categories appear and in what order;
    // a subfolder it does not name gets no heading. Otherwise the subfolders are listed.
    if (std::ifstream order(path / "reorder.txt"); order) {
        std::string line;
        while (std::getline(order, line)) {
            // The file may have Windows line ends, and getline() leaves their carriage return on
            // the line.
            while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
                line.pop_back();
            if (!line.empty())
                names.push_back(line);
        }
    } else {
        names = listFolderNames(path.string(), FolderListMode::Folders, true);
    }
    // Both corners belong to the rectangle, so a cell is 71 wide and 81 high, and the steps of 76
    // and 86 leave gaps of 5.
    QRect cell(QPoint(5, 5), QPoint(75, 85));
    auto header = [&](const std::string& caption) {
        cell.translate(0, 26);
        // The stored y is the middle of the caption line. For a first heading the cell's top moves
        // from 5 to 31 and y becomes 15.
        m_categories.push_back({caption, cell.top() - 16});
    };
    auto nextRow = [&] {
        cell.moveLeft(5);
        cell.translate(0, 86);
    };
    auto addClips = [&](const std::filesystem::path& in, const std::string& prefix) {
        for (const std::string& clip :
             listFolderNames(in.string(), FolderListMode::Files, true, ".sc3da")) {
            const std::string name = prefix + clip;
            m_items.push_back(
                {name, cell, loadAnimationThumbnail(subPath(animations, name + ".png"), clip)});
            cell.translate(76, 0);
            // The cells of a row start at 5, 81, 157 and 233. A fifth would end at 379, past 307,
            // so four fit in a row.
            if (cell.right() > 307)
                nextRow();
        }
    };
    for (const std::string& category : names) {
        const size_t dot = category.find('.');
        // A prefix up to the first dot is left out of the caption: "01.WALK" is shown as "Walk".
        header(capitalised(dot == std::string::npos ? category : category.substr(dot + 1)));
        // The folder is expected to end in a backslash, as the parts are simply joined into a name
        // relative to Animations.
        addClips(subPath(path, category), folder + category + "\\");
        // A row left partly filled is closed before the next category. If the last clip just
        // filled its row, the cell is already back at 5 and no empty row arises.
        if (cell.left() != 5)
            nextRow();
    }
    const std::vector<std::string> loose =
        listFolderNames(path.string(), FolderListMode::Files, true, ".sc3da");
    // An empty caption parts the loose clips from the categories above them; without categories
    // there is nothing to part.
    if (!names.empty() && !loose.empty())
        header("");
    std::string base = folder;
    if (!base.empty() && base.back() == '\\')
        base.pop_back();
    addClips(path, base + "\\");
}

TKCharacterThumbsDir* TKCharacterThumbsDepot::getDir(const std::string& model,
                                                     const std::string& folder) {
    // Case is ignored, so different spellings share one dir. A dir is not loaded again, so later
    // changes on disk do not show, and a folder that does not exist gives an empty dir, not null.
    for (const auto& d : m_dirs)
        if (lowerCase(d->model()) == lowerCase(model) &&
            lowerCase(d->folder()) == lowerCase(folder))
            return d.get();
    auto dir = std::make_unique<TKCharacterThumbsDir>();
    dir->load(m_folder, model, folder);
    m_dirs.push_back(std::move(dir));
    return m_dirs.back().get();
}

// ---- frame ------------------------------------------------------------------------------

TCharacterThumbListFrame::TCharacterThumbListFrame(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CharacterThumbListFrame"));
    setMinimumSize(320, 200);
    m_bar = new QScrollBar(Qt::Vertical, this);
    m_bar->setObjectName(QStringLiteral("VRangeBar"));
    m_bar->hide();
    connect(m_bar, &QScrollBar::valueChanged, this, [this] { update(); });
}

void TCharacterThumbListFrame::setDir(TKCharacterThumbsDir* dir, const std::string& model) {
    m_dir = dir;
    m_model = model;
    // An index means nothing in another dir. No selectionChanged is sent here or in setSelected(),
    // only for a press.
    m_selected = -1;
    updateScrollRange();
    update();
}

void TCharacterThumbListFrame::setSelected(int index) {
    m_selected = index;
    update();
}

std::string TCharacterThumbListFrame::selectedName() const {
    // setSelected() stores any index unchecked, so the range is tested here.
    if (!m_dir || m_selected < 0 || m_selected >= int(m_dir->items().size()))
        return {};
    return m_dir->items()[size_t(m_selected)].name;
}

int TCharacterThumbListFrame::itemAt(QPoint at) const {
    if (!m_dir)
        return -1;
    // Cells are in content coordinates: scrolled by 100, a press at y 20 looks for a cell at y
    // 120.
    const QPoint p = at + QPoint(0, m_bar->isVisible() ? m_bar->value() : 0);
    for (size_t i = 0; i < m_dir->items().size(); ++i)
        if (m_dir->items()[i].rect.contains(p))
            return int(i);
    return -1;
}

void TCharacterThumbListFrame::pressAt(QPoint at) {
    // A press between the cells gives -1, which clears the selection and is reported too.
    m_selected = itemAt(at);
    update();
    emit selectionChanged(m_selected);
}

void TCharacterThumbListFrame::mousePressEvent(QMouseEvent* event) {
    pressAt(event->position().toPoint());
}

void TCharacterThumbListFrame::resizeEvent(QResizeEvent*) {
    m_bar->setGeometry(width() - 14, 0, 14, height());
    updateScrollRange();
}

void TCharacterThumbListFrame::updateScrollRange() {
    // Cells are laid out row by row, so the last one reaches lowest. With its bottom at 257 and a
    // height of 200, the range is 263 and the bar runs from 0 to 63. Without clips the range
    // equals the height and the bar stays hidden.
    const int range =
        m_dir && !m_dir->items().empty() ? m_dir->items().back().rect.bottom() + 6 : height();
    m_bar->setValue(0);
    m_bar->setPageStep(height());
    m_bar->setRange(0, std::max(range - height(), 0));
    m_bar->setVisible(height() < range);
}

QImage TCharacterThumbListFrame::render() const {
    // At least one pixel each way, because a painter cannot work on an empty image.
    QImage image(std::max(width(), 1), std::max(height(), 1), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(247, 247, 247));
    if (!m_dir)
        return image;
    QPainter p(&image);
    const int dy = m_bar->isVisible() ? m_bar->value() : 0;
    QFont small = font();
    small.setPointSize(7);
    const QFontMetrics metrics(small);
    for (size_t i = 0; i < m_dir->items().size(); ++i) {
        const TKCharacterThumbItem& item = m_dir->items()[i];
        const QRect r = item.rect.translated(0, -dy);
        if (r.bottom() < 0)
            continue;
        // The tops never decrease from item to item, so nothing after this one can be visible.
        if (r.top() > height())
            break;
        const bool selected = int(i) == m_selected;
        p.fillRect(r, selected ? QColor(121, 211, 255) : QColor(229, 229, 229));
        p.drawImage(r.left(), r.top() + 1, item.picture);
        const QRect band(r.left(), r.bottom() - 14, r.width(), 15);
        p.fillRect(band, selected ? QColor(127, 127, 127) : QColor(181, 181, 181));
        std::string caption = clipCaption(item.name);
        // Only the shown text is adjusted for the model; item.name stays as it is, since
        // selectedName() returns it.
        adjustAnimationCaption(m_model, caption);
        QString text = QString::fromStdString(caption);
        // Characters are cut from the end until the text fits the picture's width of 70.
        while (!text.isEmpty() && metrics.horizontalAdvance(text) > 70)
            text.chop(1);
        p.setFont(small);
        p.setPen(selected ? Qt::white : Qt::black);
        p.drawText(band, Qt::AlignCenter, text);
    }
    p.setFont(font());
    const QFontMetrics big(font());
    for (const TKCharacterThumbCategory& c : m_dir->categories()) {
        const int y = c.y - dy;
        // A margin of 10 keeps a caption that is only partly scrolled out of view.
        if (y < -10 || y > height() + 10)
            continue;
        const QString caption = QString::fromStdString(c.caption);
        p.setPen(Qt::black);
        // drawText() takes the baseline, so this centres the text on y: an ascent of 12 and a
        // descent of 4 put it 4 below, and the text spans from y - 8 to y + 8.
        p.drawText(5, y + (big.ascent() - big.descent()) / 2, caption);
        p.setPen(QColor(224, 224, 224));
        // The line starts 15 after the caption; with an empty one it starts at 20 and serves as a
        // plain divider.
        const int from = 5 + big.horizontalAdvance(caption) + 15;
        p.drawLine(from, y, width() - 5, y);
    }
    return image;
}

void TCharacterThumbListFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, render());
}

} // namespace sc
