#pragma once

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

// The one form encoder of the upload code. Values are percent-encoded with
// the unreserved characters of RFC 3986 (ASCII letters and digits and
// "-._~") kept as they are; every other character becomes the %XX forms, in
// upper-case hexadecimal, of its UTF-8 bytes. Unlike QUrlQuery it also
// encodes "+", which the service would read as a space.
namespace FormEncoding {

using Fields = std::vector<std::pair<QString, QString>>;

bool isUnreserved(char16_t c);
QByteArray percentEncode(const QString &value);
// "name=value&name=value" in the given order. Names are our own constants
// made of unreserved characters and pass unchanged; they are encoded all
// the same, so no name can ever break the form.
QByteArray encode(const Fields &fields);

}  // namespace FormEncoding
