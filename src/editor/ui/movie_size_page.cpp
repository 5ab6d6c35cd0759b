// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/movie_size_page.h"

#include "common/vocabulary.h"
#include "editor/picture_list.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <algorithm>

namespace sc {
namespace {

// These bounds feed the spin boxes' range, the clamping in projectWidth and projectHeight and the
// tooltip text, so a change here reaches all three together.
constexpr int kMinSide = 100;
constexpr int kMaxSide = 2000;

// Drops the characters a file name cannot hold from the edit, however they
// came in (typed or pasted), keeping the caret where it was.
void dropForbiddenCharacters(QLineEdit* edit) {
    static const QString kForbidden = QStringLiteral("\"*/:<>?\\|");
    const QString text = edit->text();
    QString kept;
    int caret = edit->cursorPosition();
    for (int i = 0; i < text.size(); ++i) {
        if (kForbidden.contains(text[i])) {
            // The loop runs over the unfiltered text and the edit is not touched until it ends, so
            // i and the caret count in the same string. With "a?b" and the caret at 3, the dropped
            // "?" at index 1 moves the caret to 2, the end of "ab".
            if (i < edit->cursorPosition())
                --caret;
            continue;
        }
        kept += text[i];
    }
    // setText puts the caret at the end and clears the undo history, so text with nothing to drop
    // is left untouched.
    if (kept == text)
        return;
    edit->setText(kept);
    edit->setCursorPosition(caret);
}

} // namespace

THelperFrame::THelperFrame(const QString& defaultName, QWidget* parent)
    : QWidget(parent), m_defaultName(defaultName) {
    setObjectName(QStringLiteral("HelperFrame"));
    // sizeChosen writes to the width and height boxes, which stay null until the spin calls below;
    // the flag makes it return at once until they exist and hold their first values.
    m_loading = true;
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(new QLabel(tr("Name"), this), 0, 0);
    m_name = new QLineEdit(defaultName, this);
    m_name->setObjectName(QStringLiteral("edName"));
    m_name->setMaxLength(50);
    // textEdited comes from the user's edits and not from setText, so the setText inside the
    // handler does not call it again.
    connect(m_name, &QLineEdit::textEdited, this, [this] { dropForbiddenCharacters(m_name); });
    grid->addWidget(m_name, 0, 1);

    grid->addWidget(new QLabel(tr("Size"), this), 1, 0);
    m_sizes = new QComboBox(this);
    m_sizes->setObjectName(QStringLiteral("cbSize"));
    m_sizes->setMaxVisibleItems(20);
    for (const MovieSizePreset& preset : kMovieSizePresets)
        m_sizes->addItem(QString::fromLatin1(preset.caption));
    // This entry has to stay last, right after the presets: setProjectSize selects it by the
    // number of presets, and enableSizes knows it as the last index.
    m_sizes->addItem(tr("Custom"));
    connect(m_sizes, &QComboBox::currentIndexChanged, this, &THelperFrame::sizeChosen);
    grid->addWidget(m_sizes, 1, 1);

    const QString hint = tr("Value must be between %1-%2").arg(kMinSide).arg(kMaxSide);
    auto spin = [&](const char* name, const QString& caption, int row) {
        grid->addWidget(new QLabel(caption, this), row, 0);
        auto* box = new QSpinBox(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setRange(kMinSide, kMaxSide);
        box->setToolTip(hint);
        grid->addWidget(box, row, 1);
        return box;
    };
    m_width = spin("edWidth", tr("Width"), 2);
    m_height = spin("edHeight", tr("Height"), 3);
    grid->setRowStretch(4, 1);
    setProjectSize(960, 600);
    m_loading = false;
}

void THelperFrame::setProjectSize(int width, int height) {
    // The former value is put back at the end, not plain false, because the constructor calls this
    // while its own loading is still on.
    const bool wasLoading = m_loading;
    m_loading = true;
    m_width->setValue(width);
    m_height->setValue(height);
    int index = int(kMovieSizePresets.size());
    for (size_t i = 0; i < kMovieSizePresets.size(); ++i)
        if (kMovieSizePresets[i].width == width && kMovieSizePresets[i].height == height) {
            index = int(i);
            break;
        }
    m_sizes->setCurrentIndex(index);
    // The flag kept sizeChosen from running on the index change, so the boxes are locked or
    // unlocked here.
    enableSizes();
    m_loading = wasLoading;
}

void THelperFrame::sizeChosen() {
    if (m_loading)
        return;
    // With "Custom" chosen no preset applies and the current sizes are written back, so typing
    // starts from the numbers of the preset chosen before.
    int width = projectWidth();
    int height = projectHeight();
    const int index = m_sizes->currentIndex();
    if (index >= 0 && index < int(kMovieSizePresets.size())) {
        width = kMovieSizePresets[size_t(index)].width;
        height = kMovieSizePresets[size_t(index)].height;
    }
    m_width->setValue(width);
    m_height->setValue(height);
    enableSizes();
}

void THelperFrame::enableSizes() {
    const bool custom = m_sizes->currentIndex() == m_sizes->count() - 1;
    m_width->setEnabled(custom);
    m_height->setEnabled(custom);
}

int THelperFrame::projectWidth() const {
    return std::clamp(m_width->value(), kMinSide, kMaxSide);
}

int THelperFrame::projectHeight() const {
    return std::clamp(m_height->value(), kMinSide, kMaxSide);
}

QString THelperFrame::projectName() const {
    return newMovieName(m_name->text(), m_defaultName);
}

} // namespace sc
