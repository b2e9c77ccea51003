/*
 * Passes the upload centre's two change signals on as its own and asks the centre on each call, so
 * the centre must outlive it.
 */
#include "app/UploadCenterProgressSource.h"

#include "cloud/UploadCenter.h"

UploadCenterProgressSource::UploadCenterProgressSource(UploadCenter &center, QObject *parent)
    : UploadProgressSource(parent), m_center(center) {
    connect(&center, &UploadCenter::uploadsChanged, this, &UploadProgressSource::uploadsChanged);
    connect(&center, &UploadCenter::hiddenChanged, this, &UploadProgressSource::hiddenChanged);
}

bool UploadCenterProgressSource::hasActiveEntry() const {
    return m_center.active().has_value();
}
