#pragma once

#include "platform/HostedPage.h"

#include <QObject>

// The web engine plugin: makes hosted pages over Qt WebEngine.
class WebEnginePagePlugin : public QObject, public HostedPageFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QuibraHostedPageFactory_iid)
    Q_INTERFACES(HostedPageFactory)
public:
    std::unique_ptr<HostedPage> create(QWidget *parent, HostedPage::Callbacks callbacks) override;
};
