#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

// A picture kept compressed while nobody draws on it or looks at it: an idle project window's
// back buffer or the status bar's surface then costs a few hundred bytes instead of its pixels.
class CPackedPicture
{
public:
    // Compresses the picture's pixels; false when there is no picture or it could not be packed.
    bool Pack(const QImage& picture);
    bool IsPacked() const { return !m_pixels.isEmpty(); }
    QSize Size() const { return m_size; }
    // Gives the pixels back into `picture`, made with the packed size and format, and empties the
    // pack. False, with `picture` as it was, when nothing was packed or the sizes do not match.
    bool UnpackInto(QImage& picture);

private:
    QByteArray m_pixels;
    QSize m_size;
};
