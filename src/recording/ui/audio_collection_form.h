// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <filesystem>

class QPushButton;

namespace sc {

class TAudioFrame;

// "Audio Collection": the audio list of the collection folder in a dialog,
// from which the author picks one MP3.
class TACForm : public QDialog {
    Q_OBJECT

public:
    TACForm(const std::filesystem::path& folder, QWidget* parent = nullptr);
    ~TACForm() override;

    // Shows the dialog modally; the file picked, or empty.
    static std::filesystem::path execute(const std::filesystem::path& folder,
                                         QWidget* parent = nullptr);
    // The file picked last (for the next opening).
    static std::filesystem::path& lastCollectionFile();

    TAudioFrame* audioFrame() const { return m_frame; }
    QPushButton* selectButton() const { return m_btOK; }
    QPushButton* cancelButton() const { return m_btCancel; }
    // The file of the selected item after "Select"; empty otherwise.
    std::filesystem::path pickedFile() const;

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    TAudioFrame* m_frame = nullptr;
    QPushButton* m_btOK = nullptr;
    QPushButton* m_btCancel = nullptr;
    bool m_selected = false;
};

} // namespace sc
