/*
 * Fills both page links from the service configuration, replacing earlier values.
 */
#include "windows/about/AboutServices.h"

#include "core/ServiceConfig.h"

void AboutServices::setPagesFrom(const ServiceConfig &service) {
    website = service.baseURL();
    support = service.endpoint(QStringLiteral("/contact"));
}
