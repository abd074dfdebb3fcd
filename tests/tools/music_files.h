#pragma once

#include "support/files.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

namespace sorvane::test {

// Silent MPEG-1 Layer III frames (128 kbit/s, 44.1 kHz, 417 bytes each): enough for
// TagLib to take the file for an MP3 and write a tag into it.
inline QByteArray MpegFrames(int count = 4)
{
    QByteArray frame(417, '\0');
    frame[0] = char(0xFF);
    frame[1] = char(0xFB);
    frame[2] = char(0x90);
    return frame.repeated(count);
}

inline bool WriteFileAt(const QString &path, const QByteArray &bytes)
{
    return QDir().mkpath(QFileInfo(path).path()) && WriteBytes(path, bytes);
}

// An MP3 file whose ID3v2 tag holds the title, artist and album.
inline bool WriteTaggedMp3(const QString &path, const QString &title, const QString &artist,
                           const QString &album = {})
{
    if (!WriteFileAt(path, MpegFrames()))
        return false;
    TagLib::MPEG::File file(QFile::encodeName(path).constData(), false);
    if (!file.isValid())
        return false;
    TagLib::ID3v2::Tag *tag = file.ID3v2Tag(true);
    tag->setTitle(TagLib::String(title.toStdString(), TagLib::String::UTF8));
    tag->setArtist(TagLib::String(artist.toStdString(), TagLib::String::UTF8));
    tag->setAlbum(TagLib::String(album.toStdString(), TagLib::String::UTF8));
    return file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v4,
                     TagLib::File::DoNotDuplicate);
}

} // namespace sorvane::test
