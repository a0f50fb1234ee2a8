/*
 * Sends one mail per call through libcurl's blocking easy interface. send() sets up the URL,
 * envelope, TLS and login, then the transfer pulls the message through readUpload in pieces. The
 * settings are only read after construction, while the handle, the recipient list and the upload
 * position belong to the single call, so that calls share no changing state here.
 */
#include "smtp_client.h"

#include <QUrl>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include <curl/curl.h>

using namespace Qt::StringLiterals;

namespace server {
namespace {

struct EasyCloser {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListCloser {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The message as libcurl reads it for the upload.
struct Upload {
    const QByteArray* bytes = nullptr;
    qsizetype offset = 0;
};

// libcurl calls this repeatedly, and the offset carries the place between calls. With room for
// 16384 bytes, a message of 40000 goes out as 16384, 16384 and 7232 bytes; a further call answers
// 0, which libcurl reads as the end of the data.
size_t readUpload(char* buffer, size_t size, size_t count, void* userData)
{
    auto* upload = static_cast<Upload*>(userData);
    const size_t room = size * count;
    const size_t left = static_cast<size_t>(upload->bytes->size() - upload->offset);
    const size_t taken = std::min(room, left);
    std::memcpy(buffer, upload->bytes->constData() + upload->offset, taken);
    upload->offset += static_cast<qsizetype>(taken);
    return taken;
}

QByteArray angled(const QString& address)
{
    return '<' + address.toUtf8() + '>';
}

} // namespace

SmtpClient::SmtpClient(ServerConfig::Smtp settings) : m_settings(std::move(settings))
{
    // libcurl's global set-up runs once per process, however many clients are made.
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QString SmtpClient::serverName() const
{
    // A colon in the host marks an IPv6 literal, which needs brackets to keep it apart from the
    // port: ::1 with port 587 gives [::1]:587. send() builds its URL from the same text.
    const QString host = m_settings.host.contains(u':') ? u'[' + m_settings.host + u']' : m_settings.host;
    return host + u':' + QString::number(m_settings.port);
}

QString SmtpClient::send(const QString& recipient, const QByteArray& message) const
{
    const std::unique_ptr<CURL, EasyCloser> handle(curl_easy_init());
    if (!handle) {
        return u"libcurl could not make a handle"_s;
    }
    CURL* curl = handle.get();
    const QByteArray url = "smtp://" + serverName().toUtf8();
    const QByteArray from = angled(m_settings.fromAddress);
    const std::unique_ptr<curl_slist, ListCloser> recipients(curl_slist_append(nullptr, angled(recipient).constData()));
    if (!recipients) {
        return u"libcurl could not list the recipient"_s;
    }
    // libcurl keeps pointers to this, to errorText and to the recipient list instead of copying
    // them, so they must stay in place until the transfer returns.
    Upload upload{&message, 0};
    char errorText[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp");
    // STARTTLS or nothing: the login and the reset link never cross the network in clear.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray caFile = m_settings.caFile.toLocal8Bit();
    // With no file configured, libcurl's default certificate authorities apply.
    if (!caFile.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    }
    const QByteArray user = m_settings.user.toUtf8();
    // Without a user name no login is set up, and a configured password is left unused.
    if (!user.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, m_settings.password.constData());
    }
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &readUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, kTransferTimeoutMs);
    // Worker threads: time-outs without signals.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);

    const CURLcode result = curl_easy_perform(curl);
    if (result == CURLE_OK) {
        return {};
    }
    QString reason = QString::fromUtf8(curl_easy_strerror(result));
    // The buffer starts out empty, so text in it is detail that libcurl added for this very
    // transfer.
    if (errorText[0] != '\0') {
        reason += u": "_s + QString::fromUtf8(errorText).trimmed();
    }
    return reason.replace(u'\n', u' ');
}

} // namespace server
