// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "editor/ui/images_page.h"
#include "recording/ui/rec_options.h"

#include <QDialog>
#include <functional>
#include <vector>

class QLabel;
class QRadioButton;
class QStackedWidget;
class QTabWidget;

namespace sc {

class TIPFrame;
class TKFlatButton;
class TKProject;
class TKSlide;
class THelperFrame;
class TRecFrame;
class TVideoFrame;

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

// "Create New Movie - Import Video": the new movie's name and size and the
// video that becomes its scene.
class TVideoForm : public QDialog {
    Q_OBJECT

public:
    using CreateProject = TImagesForm::CreateProject;
    // Takes back a movie that was made for a video that did not import.
    using DiscardProject = std::function<void(TKProject& project)>;

    explicit TVideoForm(const QString& defaultName, QWidget* parent = nullptr);

    // Runs the dialog; on "Ok" makes the movie and imports the video into
    // it. A failed or cancelled import discards the movie and says so.
    // True when a movie was made.
    static bool execute(const QString& defaultName, const CreateProject& create,
                        const DiscardProject& discard, QWidget* parent = nullptr);

    THelperFrame* helperFrame() const { return m_helper; }
    TVideoFrame* videoFrame() const { return m_video; }
    TKFlatButton* okButton() const { return m_ok; }
    TKFlatButton* cancelButton() const { return m_cancel; }

    // Stays open, the file name in red, while no existing file is named.
    void accept() override;

private:
    THelperFrame* m_helper = nullptr;
    TVideoFrame* m_video = nullptr;
    TKFlatButton* m_ok = nullptr;
    TKFlatButton* m_cancel = nullptr;
};

// What the insert wizard uses of the program besides the project.
struct InsertServices {
    // A recording session into the project in insert mode; true when
    // something was recorded. Empty: the record choice is disabled.
    std::function<bool(TKProject& project)> record;
    // What the recording options look at (empty members: the desktop's).
    RecOptionsEnvironment recOptions;
};

// "Insert new scenes": a wizard that adds a blank scene, a new recording,
// a series of pictures or a video where the insert-position page says. Its
// steps are the choice, the position and the page of the choice; the
// recording options' own pages are steps of their own.
class TInsertForm : public QDialog {
    Q_OBJECT

public:
    enum Page { ChoosePage, PositionPage, RecordPage, ImagesPage, VideoPage };

    TInsertForm(TKProject& project, const std::vector<TKSlide*>& selected,
                InsertServices services = {}, QWidget* parent = nullptr);
    ~TInsertForm() override;

    // Runs the wizard and, when finished, stores the position and inserts.
    // Answers whether scenes were added (a cancelled picture import keeps
    // the scenes it made and answers true).
    static bool execute(TKProject& project, const std::vector<TKSlide*>& selected,
                        InsertServices services = {}, QWidget* parent = nullptr);

    // Stores the position (and the recording options) and inserts what was
    // chosen; false when nothing was added.
    bool insert();

    void nextClicked();
    void backClicked();
    // Finishes the wizard: the recording's hotkeys must be free, the
    // pictures listed, the video named.
    void accept() override;
    void done(int result) override;

    const std::vector<int>& steps() const { return m_steps; }
    int currentStep() const { return m_current; }
    int currentPage() const;

    QRadioButton* blankChoice() const { return m_blank; }
    QRadioButton* recordChoice() const { return m_record; }
    QRadioButton* imagesChoice() const { return m_imagesChoice; }
    QRadioButton* videoChoice() const { return m_video; }
    TIPFrame* positionFrame() const { return m_position; }
    TRecFrame* recordFrame() const { return m_rec; }
    TImagesFrame* imagesFrame() const { return m_images; }
    TVideoFrame* videoFrame() const { return m_videoPage; }
    QStackedWidget* pages() const { return m_pages; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* stepLabel() const { return m_step; }
    TKFlatButton* nextButton() const { return m_next; }
    TKFlatButton* backButton() const { return m_back; }
    TKFlatButton* skipButton() const { return m_skip; }
    TKFlatButton* cancelButton() const { return m_cancel; }

private:
    void choiceChanged();
    void showStep();
    void updateButtons();
    // The recording options' pages while their step is shown.
    QTabWidget* innerPages() const;
    bool innerPageSkipped(int page) const;
    void showInnerPage(int page);
    void closeDeviceFrame();
    void goToPage(int page);

    TKProject& m_project;
    InsertServices m_services;
    std::vector<int> m_steps;
    int m_current = 0;
    QLabel* m_title = nullptr;
    QLabel* m_step = nullptr;
    QRadioButton* m_blank = nullptr;
    QRadioButton* m_record = nullptr;
    QRadioButton* m_imagesChoice = nullptr;
    QRadioButton* m_video = nullptr;
    QStackedWidget* m_pages = nullptr;
    TIPFrame* m_position = nullptr;
    TRecFrame* m_rec = nullptr;
    TImagesFrame* m_images = nullptr;
    TVideoFrame* m_videoPage = nullptr;
    TKFlatButton* m_back = nullptr;
    TKFlatButton* m_skip = nullptr;
    TKFlatButton* m_next = nullptr;
    TKFlatButton* m_cancel = nullptr;
};

} // namespace sc
