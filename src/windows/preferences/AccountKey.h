#pragma once

#include <QString>

#include <optional>

// The account's API key as the Account tab shows and takes it.
namespace AccountKey {

constexpr int kMaxLength = 512;

// Twelve bullets and the last four characters for a key of five or more
// characters; eight bullets otherwise.
QString masked(const QString &key);

// Why a pasted key cannot be stored (after trimming white space at its
// ends), or nothing when it can. A key travels in a request header, so it
// must be printable ASCII without white space (a line break inside would
// start a header of its own), and at most kMaxLength characters.
std::optional<QString> problem(const QString &pasted);

}  // namespace AccountKey
