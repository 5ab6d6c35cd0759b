// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "editor/ui/images_page.h"

#include <QDialog>
#include <functional>
#include <vector>

class QRadioButton;
class QTabWidget;

namespace sc {

class TIPFrame;
class TKFlatButton;
class TKProject;
class TKSlide;
class THelperFrame;

// "Create New Movie - Import Images": the new movie's name and size and the
// pictures that become its scenes.
class TImagesForm : public QDialog {
    Q_OBJECT

public:
    // Makes the new, empty movie of that name and size.
    using CreateProject = std::function<TKProject*(const QString& name, int width, int height)>;

    explicit TImagesForm(const QString& defaultName, QWidget* parent = nullptr);

    // Runs the dialog; on "Ok" makes the movie and imports the pictures into
    // it. Empty when the dialog was closed without a movie.
    static TImagesFrame::Import execute(const QString& defaultName, const CreateProject& create,
                                        QWidget* parent = nullptr);

    THelperFrame* helperFrame() const { return m_helper; }
    TImagesFrame* imagesFrame() const { return m_images; }
    TKFlatButton* okButton() const { return m_ok; }
    TKFlatButton* cancelButton() const { return m_cancel; }

    // Stays open, the "no images" hint in red, while no picture is listed.
    void accept() override;

private:
    THelperFrame* m_helper = nullptr;
    TImagesFrame* m_images = nullptr;
    TKFlatButton* m_ok = nullptr;
    TKFlatButton* m_cancel = nullptr;
};

// "Insert new scenes": a blank scene or a series of pictures, placed where
// the insert-position page says. Recording and video files are offered by
// the recording session's own commands.
class TInsertForm : public QDialog {
    Q_OBJECT

public:
    TInsertForm(TKProject& project, const std::vector<TKSlide*>& selected,
                QWidget* parent = nullptr);

    // Runs the dialog and, when confirmed, stores the position and inserts.
    // Answers whether scenes were added (a cancelled import keeps the scenes
    // it made and answers true).
    static bool execute(TKProject& project, const std::vector<TKSlide*>& selected,
                        QWidget* parent = nullptr);

    // Stores the position and inserts what was chosen; false when nothing
    // was added.
    bool insert();

    QRadioButton* blankChoice() const { return m_blank; }
    QRadioButton* imagesChoice() const { return m_imagesChoice; }
    QRadioButton* recordChoice() const { return m_record; }
    QRadioButton* videoChoice() const { return m_video; }
    TIPFrame* positionFrame() const { return m_position; }
    TImagesFrame* imagesFrame() const { return m_images; }
    QTabWidget* pages() const { return m_pages; }
    TKFlatButton* okButton() const { return m_ok; }

    void accept() override;

private:
    void choiceChanged();

    TKProject& m_project;
    QRadioButton* m_blank = nullptr;
    QRadioButton* m_imagesChoice = nullptr;
    QRadioButton* m_record = nullptr;
    QRadioButton* m_video = nullptr;
    QTabWidget* m_pages = nullptr;
    TIPFrame* m_position = nullptr;
    TImagesFrame* m_images = nullptr;
    TKFlatButton* m_ok = nullptr;
    TKFlatButton* m_cancel = nullptr;
};

} // namespace sc
