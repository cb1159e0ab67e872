#pragma once
#include <QString>
#include <QWidget>

class QMediaPlayer;

// The looping video of a tutorial step. While the view is on screen it plays its movie with
// sound in an endless loop; when it leaves the screen it stops and cleans up. The movie comes
// from a data asset (the resource ":/assets/<name>.mp4", copied first to a temporary file of
// this player's own) or from the file <name>.mp4 in the resource folder. Until the movie's
// first picture is there, a "Loading Video..." placeholder shows: briefly, or for good when the
// movie cannot be had.
//
// The multimedia backend drops a movie (a stream error) when the window is slow to take one of
// its pictures, as on a busy machine: while on screen the view then starts the movie again, up
// to maxRestarts times in a row without a picture shown in between.
class TutorialVideoPlayer : public QWidget {
    Q_OBJECT
public:
    TutorialVideoPlayer(const QString &videoName, bool useDataAsset, bool showControls, QWidget *parent = nullptr);
    ~TutorialVideoPlayer() override;

    QString videoName() const { return m_videoName; }
    bool useDataAsset() const { return m_useDataAsset; }
    bool showControls() const { return m_showControls; }

    // The player once set up; none while loading. After the view leaves the screen it stays,
    // paused, until the next appearance replaces it.
    QMediaPlayer *player() const { return m_player; }
    // Whether the player repeats its movie (the looper is on).
    bool isLooping() const { return m_looping; }
    // The temporary copy of the data asset; empty when none is held.
    QString tempVideoPath() const { return m_tempVideoPath; }
    bool showsPlaceholder() const;
    // The movie failed and the view starts it no more (until its next appearance).
    bool hasGivenUp() const;

    // Its height where there is room: a step card with less room (the canvas window at its
    // smallest) gives it less, down to half, rather than lay its hint row over it; the picture
    // fills whatever height it has.
    static constexpr qreal videoHeight = 392;
    static constexpr int restartDelayMs = 500;
    static constexpr int maxRestarts = 3;
    static constexpr qreal cornerRadius = 22;
    QSize sizeHint() const override { return {0, int(videoHeight)}; }
    static QString placeholderText() { return QStringLiteral("Loading Video..."); }
    // Whether Qt Multimedia has a backend to load here. Without one the library ends the
    // process at the first player, so no player is made and the placeholder stays.
    static bool backendAvailable();
    // The resource a data asset of that name is read from; empty for a name that is no asset name.
    static QString dataAssetPath(const QString &name);

Q_SIGNALS:
    // The first picture of the movie is on screen: the placeholder is gone.
    void videoShown();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setupVideoFromDataAsset();
    void setupVideoFromBundle();
    void startPlayer(const QString &file);
    // After the backend dropped the movie: a new player for it, a little later.
    void restartAfterDrop();
    void cleanupVideo();
    bool contentHasFrame() const;
    void firstFrameShown();

    const QString m_videoName;
    const bool m_useDataAsset;
    const bool m_showControls;
    QMediaPlayer *m_player = nullptr;
    bool m_looping = false;
    QString m_tempVideoPath;
    QString m_source;      // the movie file being played
    quint64 m_restart = 0; // the pending restart
    int m_restarts = 0;    // restarts since the last first picture
    QWidget *m_content;  // NoControlsVideoPlayer or StandardVideoPlayerView
    QWidget *m_border;   // the outline, above the picture
};
