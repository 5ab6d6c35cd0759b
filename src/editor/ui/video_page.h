// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QSlider;
class QToolButton;

namespace sc {

class THelperFrame;
class TKCheckbox;
class TKProgressSink;
class TKProject;

// What the video page hands to the project's import.
struct VideoImportRequest {
    std::string file;
    int rate = 30;
    bool withAudio = false;
    int width = 0;
    int height = 0;
};

// The video that becomes a new scene: its file, the frame rate it is taken
// at (1 up to its own rate, at most 30) and whether its sound comes along.
// Choosing a file probes it; outside the insert wizard its size goes to the
// new movie's name and size page.
class TVideoFrame : public QWidget {
    Q_OBJECT

public:
    enum class Import { Imported, Failed, Cancelled };
    // The import itself, on the job's worker; the project's own by default.
    using Importer = std::function<bool(TKProject& project, const VideoImportRequest& request,
                                        TKProgressSink& sink)>;

    explicit TVideoFrame(QWidget* parent = nullptr);

    // Outside the insert wizard: the page whose movie size follows the video.
    void setHelperFrame(THelperFrame* helper);
    // Inside the insert wizard the size is only shown.
    void setInsertMode(bool on);
    bool insertMode() const { return m_insertMode; }

    // Chooses the video through the open dialog.
    void openClicked();
    // Takes the file and probes it; a file that holds no picture clears the
    // name and hides the options (false then).
    bool chooseFile(const QString& file);
    // Puts the video's size into the name and size page again.
    void sizeClicked();

    // Whether the name is not empty and its file exists.
    bool fileChosen() const;
    // Turns the name red with white text: nothing importable was given.
    void markMissingFile();

    VideoImportRequest request() const;

    // Imports the video as a new scene of the project at its insert
    // position, as a job in the progress window titled "Import Video". A
    // failed or cancelled import leaves no scene behind.
    Import import(TKProject& project);
    void setImporter(Importer importer) { m_importer = std::move(importer); }

    // Tells the user that the import did not make its scene; newMovie: that
    // no movie was made either.
    static void tellNotImported(Import result, bool newMovie);

    QLineEdit* fileNameEdit() const { return m_file; }
    QToolButton* openButton() const { return m_open; }
    QWidget* optionsPanel() const { return m_options; }
    QLabel* sizeLabel() const { return m_size; }
    QSlider* rateBar() const { return m_rate; }
    QLabel* rateLabel() const { return m_rateLabel; }
    TKCheckbox* audioBox() const { return m_audio; }
    int videoWidth() const { return m_width; }
    int videoHeight() const { return m_height; }
    int videoRate() const { return m_frameRate; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showRate();

    THelperFrame* m_helper = nullptr;
    bool m_insertMode = false;
    int m_width = 0;
    int m_height = 0;
    int m_frameRate = 0;
    Importer m_importer;
    QLineEdit* m_file = nullptr;
    QToolButton* m_open = nullptr;
    QWidget* m_options = nullptr;
    QLabel* m_size = nullptr;
    QSlider* m_rate = nullptr;
    QLabel* m_rateLabel = nullptr;
    TKCheckbox* m_audio = nullptr;
};

// The file filter of the open dialog: the usual video containers.
QString videoFileFilter();

} // namespace sc
