// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/ui/audio_collection_form.h"

#include "recording/ui/audio_item.h"
#include "recording/ui/audio_list.h"

#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>
#include <cmath>

namespace sc {

namespace fs = std::filesystem;

// Shows the audio list of a folder in a modal dialog of fixed size and reports the file chosen.
// execute runs the dialog, then asks pickedFile, which needs both a click on "Select" and a
// selected item. A file that was picked is also remembered for the whole process.
TACForm::TACForm(const fs::path& folder, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ACForm"));
    setWindowTitle(tr("Audio Collection"));
    setFixedSize(240, 387);
    auto* panel = new QWidget(this);
    panel->setGeometry(0, 0, 240, 351);
    m_frame = TAudioFrame::showForCollection(panel, folder);
    m_frame->move(0, 0);
    m_btOK = new QPushButton(tr("Select"), this);
    m_btOK->setObjectName(QStringLiteral("btOK"));
    m_btOK->setGeometry(78, 356, 76, 25);
    m_btCancel = new QPushButton(tr("Cancel"), this);
    m_btCancel->setObjectName(QStringLiteral("btCancel"));
    m_btCancel->setGeometry(158, 356, 76, 25);
    connect(m_btOK, &QPushButton::clicked, this, [this] {
        m_selected = true;
        accept();
    });
    connect(m_btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TACForm::~TACForm() {
    // Runs before the base class destructor deletes the child widgets, while the frame can still
    // be called.
    if (m_frame)
        m_frame->closeList();
}

fs::path& TACForm::lastCollectionFile() {
    static fs::path last;
    return last;
}

fs::path TACForm::pickedFile() const {
    TAudioList* list = m_frame ? m_frame->list() : nullptr;
    if (!m_selected || !list)
        return {};
    // "Select" may be clicked with nothing selected; a negative index then gives an empty path.
    const int index = list->getSelectedIndex();
    return index >= 0 ? list->item(index)->file() : fs::path();
}

fs::path TACForm::execute(const fs::path& folder, QWidget* parent) {
    TACForm form(folder, parent);
    form.exec();
    const fs::path picked = form.pickedFile();
    // Cancelling keeps the file remembered earlier.
    if (!picked.empty())
        lastCollectionFile() = picked;
    return picked;
}

void TACForm::wheelEvent(QWheelEvent* event) {
    QScrollBar* bar = m_frame->rangeBar();
    // A usual wheel notch is 120, which moves the bar by 30; turning the wheel up lowers the
    // value. setValue keeps it within the bar's range.
    bar->setValue(bar->value() - int(std::nearbyint(event->angleDelta().y() / 4.0)));
    event->accept();
}

} // namespace sc
