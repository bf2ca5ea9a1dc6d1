#pragma once
// The small pictures compiled into the program (splash, window icon, frame
// logo, survey-point icons), looked up by their file names. Start-up hands
// embeddedImageBytes to the services (setEmbeddedImageSource), through which
// the rest of the program reaches them with getEmbeddedImage.

#include <QByteArray>

// The PNG bytes of the named picture; names compare exactly (case included).
// An unknown name gives one shared empty array, from which a picture is
// empty. The arrays stay valid for the whole run.
const QByteArray& embeddedImageBytes(const char* name);

// The names of the compiled-in pictures, in table order; ends with null.
extern const char* const embeddedImageNames[];
