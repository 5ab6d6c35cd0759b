// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QImage>
#include <QThread>
#include <memory>

class QListWidget;
class QPushButton;

namespace sc {

class TThumbView;
class Translator;

// Decodes the pictures of a list of files into cell pictures, captions and
// hints off the GUI thread; the results arrive through `loaded`.
class TThumbnailLoader : public QThread {
    Q_OBJECT

public:
    TThumbnailLoader(int generation, QStringList files, QObject* parent = nullptr);
    // Asks the loader to stop after the current picture and waits for it.
    void stop();

signals:
    void loaded(int generation, int index, const QImage& picture, const QString& caption,
                const QString& hint);

protected:
    void run() override;

private:
    int m_generation;
    QStringList m_files;
};

// Caption, hint and cell picture of one file, as the loader makes them.
struct ThumbnailOfFile {
    QImage picture;
    QString caption;
    QString hint;
};
ThumbnailOfFile makeThumbnailOfFile(const QString& file);

// A modal gallery: the sub-folders of a root as categories, and the pictures
// of the chosen one (files ending with the mask) as a grid.
class TIBrowserForm : public QDialog {
    Q_OBJECT

public:
    TIBrowserForm(const QString& root, const QString& caption, const QString& mask,
                  QWidget* parent = nullptr);
    ~TIBrowserForm() override;

    void setTranslator(const Translator* translator);
    // Lists the categories and shows `category` (else the first).
    void fillFolderList(const QString& category);
    void loadFolderThumbnails(const QString& folder);
    void stopThumbnailLoader();
    // The full name of the selected picture, or empty.
    QString selectedFile() const;

    QListWidget* categories() const { return m_list; }
    TThumbView* thumbView() const { return m_view; }
    QPushButton* selectButton() const { return m_select; }
    QPushButton* cancelButton() const { return m_cancel; }
    bool loading() const;

private:
    void applyLoaded(int generation, int index, const QImage& picture, const QString& caption,
                     const QString& hint);
    void updateSelectButton();

    QString m_root;
    QString m_mask;
    QListWidget* m_list = nullptr;
    TThumbView* m_view = nullptr;
    QPushButton* m_select = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_help = nullptr;
    std::unique_ptr<TThumbnailLoader> m_loader;
    int m_generation = 0;
    const Translator* m_translator = nullptr;
};

// Shows the browser modally; the chosen picture's full name, or empty when
// cancelled.
QString executeImageBrowser(const QString& root, const QString& caption, const QString& category,
                            const QString& mask, const Translator* translator = nullptr,
                            QWidget* parent = nullptr);

} // namespace sc
