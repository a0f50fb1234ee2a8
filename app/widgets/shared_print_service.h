#pragma once

#include <app/services/print_service.h>

#include <QObject>

#include <memory>

// The window's one print service, as the provider registry holds it: the root view registers the
// desktop's (DesktopPrintService), and tests provide one of their own.
class SharedPrintService : public QObject {
    Q_OBJECT
public:
    explicit SharedPrintService(std::unique_ptr<PrintService> service, QObject* parent = nullptr)
        : QObject(parent), m_service(std::move(service))
    {
    }

    PrintService& service() { return *m_service; }

private:
    std::unique_ptr<PrintService> m_service;
};
