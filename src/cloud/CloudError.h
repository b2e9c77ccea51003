#pragma once

#include <QString>

// Why a request to the web service gave no result: a domain and code for the
// log, and a description the user can read. Our own failures use the domain
// "CloudManager"; transport failures the domain "QNetworkReply" with Qt's
// error number and a short text of ours (Qt's own text holds the address).
struct CloudError {
    static constexpr const char *kDomain = "CloudManager";

    QString domain = QString::fromLatin1(kDomain);
    int code = 0;
    QString description;

    static CloudError make(QString description, int code = 0) {
        return CloudError{QString::fromLatin1(kDomain), code, std::move(description)};
    }
    // "domain:code": what the log may say about it.
    QString logText() const { return domain + QLatin1Char(':') + QString::number(code); }
};
