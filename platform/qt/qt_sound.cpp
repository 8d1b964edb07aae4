#include "platform/qt/qt_sound.h"

#include <QDir>
#include <QFileInfo>

#ifdef H112_WITH_QT_MULTIMEDIA
#include <QSoundEffect>
#include <QUrl>
#endif

namespace h112 {

#ifdef H112_WITH_QT_MULTIMEDIA

void QtSound::play(const std::string& file_name) {
    const QFileInfo file(QDir::current(), QString::fromStdString(file_name));
    if (!file.isFile()) return;
    // Each sound plays on its own and goes away when it has ended or
    // cannot be played.
    auto* effect = new QSoundEffect(&playing_);
    QObject::connect(effect, &QSoundEffect::playingChanged, effect, [effect] {
        if (!effect->isPlaying()) effect->deleteLater();
    });
    QObject::connect(effect, &QSoundEffect::statusChanged, effect, [effect] {
        if (effect->status() == QSoundEffect::Error) effect->deleteLater();
    });
    effect->setSource(QUrl::fromLocalFile(file.absoluteFilePath()));
    effect->play();
}

#else

// Built without Qt's sound: the machine plays in silence.
void QtSound::play(const std::string& /*file_name*/) {}

#endif

}  // namespace h112
