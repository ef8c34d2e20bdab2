#include "productweb/ErrorReport.h"

#include "productweb/ProductSite.h"
#include "session/WorkerRegistry.h"
#include "session/Http.h"

namespace parloo {

QString ErrorReportLang(const QString &languageFile, const QString &code)
{
    return languageFile + QLatin1Char('#') + code;
}

void PostErrorReport(const QString &code, const QString &languageFile)
{
    const QString url = ErrorReportUrl();
    const QString lang = ErrorReportLang(languageFile, code);
    StartWorker([url, lang] {
        SetCurrentWorkerRole(WorkerRole::Other);
        // A one-shot client: plain-request headers, "Keep-Alive: 300", no caching, no
        // redirects, a cookie store of its own, the proxy in force. Its copy of the
        // service's cookies is scoped to the service's domain and never reaches this host.
        std::unique_ptr<AjaxClient> client = NewAjaxClient();
        if (!client)
            return;
        client->addField(QStringLiteral("act"), QStringLiteral("err"));
        client->addField(QStringLiteral("lang"), lang);
        client->post(url);
    });
}

}  // namespace parloo
