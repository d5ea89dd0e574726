#include "shell/ui/PackedPicture.h"

#include <cstring>

bool CPackedPicture::Pack(const QImage& picture)
{
    if (picture.isNull())
        return false;
    // Level 1: the pictures are large areas of a few colours, which the fastest level packs about
    // as small as the best one.
    m_pixels = qCompress(picture.constBits(), int(picture.sizeInBytes()), 1);
    if (m_pixels.isEmpty())
        return false;
    // The packing made room for the worst case, the size of the picture itself.
    m_pixels.squeeze();
    m_size = picture.size();
    return true;
}

bool CPackedPicture::UnpackInto(QImage& picture)
{
    if (m_pixels.isEmpty())
        return false;
    const QByteArray pixels = qUncompress(m_pixels);
    m_pixels = QByteArray();
    if (picture.isNull() || pixels.size() != picture.sizeInBytes())
        return false;
    std::memcpy(picture.bits(), pixels.constData(), size_t(pixels.size()));
    return true;
}
