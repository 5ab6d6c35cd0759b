// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <vector>

class QLabel;
class QMenu;
class QPushButton;
class QScrollBar;
class QTabWidget;
class QToolButton;

namespace sc {

class TMainForm;
class TShockwaveFlashEx;
class TWorkingFolders;

// The length text of a movie button: minutes and seconds of a movie of
// `frames` frames at 30 per second ("07:05"; "123:04" past 98 minutes).
// Empty for a length no movie has (negative, or past 1000 hours): the
// header it came from is not trusted.
QString movieLengthText(int64_t frames);

// The pictures of the start page: 0 movie, 1 highlighted movie, 2 recent
// list, 3 samples folder, 4 working folder, 5 desktop folder.
QImage startPagePicture(int index);

// A movie of the start page's list: picture, caption, length text.
class TBtnIntro : public QWidget {
    Q_OBJECT

public:
    explicit TBtnIntro(QWidget* parent = nullptr);

    void setPicture(const QImage& picture);
    int pictureIndex() const { return m_pictureIndex; }
    void setPictureIndex(int index);
    QString caption() const { return m_caption; }
    void setCaption(const QString& caption);
    QString lengthText() const { return m_length; }
    void setLengthText(const QString& text);
    bool isPressed() const { return m_pressed; }

signals:
    void clicked();
    void entered();
    void left();
    void menuRequested(const QPoint& globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QImage m_picture;
    int m_pictureIndex = 0;
    QString m_caption = QStringLiteral("Button");
    QString m_length;
    bool m_pressed = false;
    bool m_hover = false;
};

// The start page shown while no project is open: the create buttons, the
// recent movies or those of a working folder with their lengths and
// previews, the training pages of the manual, and the start movie.
class TIntroFrame : public QWidget {
    Q_OBJECT

public:
    TIntroFrame(TMainForm& window, TWorkingFolders& folders, QWidget* parent);
    ~TIntroFrame() override;

    // The title and the movie buttons, from the recent files or the
    // selected working folder.
    void updateRecentList();
    // Plays a local start movie; its FSCommands come to the main window.
    // False when the file is missing or the player cannot run.
    bool playStartMovie(const QString& file);
    // The start movie runs only while the start page shows: hidden, it is
    // unloaded, and shown again it starts over.
    void setStartMovieShown(bool shown);

    // ---- parts, for the program and its tests ----
    QString title() const;
    // Full paths of the listed movies, in button order.
    const QStringList& moviePaths() const { return m_paths; }
    std::vector<TBtnIntro*> movieButtons() const;
    QScrollBar* rangeBar() const { return m_rangeBar; }
    QWidget* filesPanel() const { return m_panelFiles; }
    // Page 0 training, page 1 the hovered movie's preview.
    QTabWidget* pageControl() const { return m_pageControl; }
    QLabel* previewImage() const { return m_image32; }
    QToolButton* tabsButton() const { return m_btTabs; }
    // Built as it opens.
    QMenu* workingFolderMenu() const { return m_folderMenu; }
    void buildWorkingFolderMenu();
    QMenu* fileMenu() const { return m_fileMenu; }
    QWidget* hintPanel() const { return m_iHint; }
    TShockwaveFlashEx* startMovie() const { return m_flash; }

    // What the movie buttons do.
    void openMovie(int index);
    void showPreview(int index);
    void hidePreview() { m_timer.start(); }
    // The training pages of the manual: 1 getting started, 2 editing,
    // 3 publishing.
    void openTraining(int tag);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void buildMovieButtons(int highlighted);
    void selectWorkingFolder(int index);
    void clearHint();
    void placePanel();

    TMainForm& m_window;
    TWorkingFolders& m_folders;
    QStringList m_paths;
    QString m_menuPath;
    QWidget* m_myPanel = nullptr;
    QLabel* m_lbTitle = nullptr;
    QToolButton* m_btTabs = nullptr;
    QWidget* m_panelFiles = nullptr;
    QWidget* m_panel = nullptr;
    QScrollBar* m_rangeBar = nullptr;
    QWidget* m_pFlashIntro = nullptr;
    TShockwaveFlashEx* m_flash = nullptr;
    QTabWidget* m_pageControl = nullptr;
    QLabel* m_image32 = nullptr;
    QWidget* m_iHint = nullptr;
    QMenu* m_folderMenu = nullptr;
    QMenu* m_fileMenu = nullptr;
    QTimer m_timer;
    QString m_startMovieFile;
    bool m_startMovieShown = false;
};

} // namespace sc
