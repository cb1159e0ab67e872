// The store's pages over 3,000 apps, on the main thread, offscreen:
//   keystroke: typing into the store's search, one character at a time with the debounce let
//              run after each, the longest single event per keystroke (the edit, the search
//              job, the results grid and its cards, the paint); p95 budget 16 ms.
//   tab:       a tab switch from the click to the painted page (every tab from every other);
//              budget 50 ms.
//   memory:    every app given a logo (served on 127.0.0.1), the 3,000 search results
//              scrolled top to bottom and back a viewport at a time; the resident memory at the
//              top, its peak, and the growth; bar 100 MB.
#include "Platform/Log.h"
#include "analytics/AnalyticsService.h"
#include "integrations/AppStoreModel.h"
#include "model/AppCategory.h"
#include "model/AppStoreData.h"
#include "store/AppStoreSearchField.h"
#include "store/AppStoreSearchViewModel.h"
#include "store/AppStoreView.h"
#include "store/AppStoreCategoryView.h"
#include "store/StoreCardGrid.h"
#include "widgets/RemoteImageLoader.h"
#include "StandinHttpServer.h"
#include "TestImages.h"
#include "TimingApplication.h"
#include "Platform/ProcessServices.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>

namespace {

using WidgetTimingApplication = TimingApplicationOf<QApplication>;

// The store model as the pages read it: a fixed catalog, nothing running.
class StaticStoreModel : public AppStoreModel {
public:
    QList<AppStoreData *> all, productivity, ai, featured, installed;
    QList<AppStoreData *> allApps() const override { return all; }
    QList<AppStoreData *> featuredApps() const override { return featured; }
    QList<AppStoreData *> productivityApps() const override { return productivity; }
    QList<AppStoreData *> aiApps() const override { return ai; }
    QList<AppStoreData *> installedApps() const override { return installed; }
    QList<AppStoreData *> updatableApps() const override { return {}; }
    bool isLoading() const override { return false; }
    bool isInitialLoadComplete() const override { return true; }
    bool isFreshInstall() const override { return false; }
    double loadingProgress() const override { return 1.0; }
    QSet<QUuid> appsCurrentlyInstalling() const override { return {}; }
    bool showAuthPopup() const override { return false; }
    AppStoreData *appPendingAuth() const override { return nullptr; }
    void toggleInstallation(AppStoreData *) override {}
    void connectInstalledApp(AppStoreData *) override {}
    void updateApp(AppStoreData *) override {}
    void uninstallApp(AppStoreData *) override {}
    void authenticatePendingApp() override {}
    void cancelAuthentication() override {}
};

void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Resident memory of this process in MB.
double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// One 256 x 256 PNG logo with some noise, so that it is as large as a real one.
QByteArray logoPng()
{
    QImage image(256, 256, QImage::Format_ARGB32);
    QRandomGenerator rng(11);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 3 + int(rng.bounded(40))) % 256, (y * 5) % 256, (x + y) % 256));
    return pngBytes(image);
}

double percentile(QList<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0.0 : v.at(std::min<qsizetype>(v.size() - 1, qsizetype(p * v.size())));
}
}

int main(int argc, char *argv[])
{
    // No composition root here: process-wide services are made on first use.
    ProcessServices::useDefaults();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    WidgetTimingApplication app(argc, argv);
    Log::setSink([](const QString &) {});

    static const char *words[] = {"Sheets", "Mail", "Calendar", "Notes", "Tasks", "Drive", "Chat", "Forms", "Docs", "Board"};
    StaticStoreModel model;
    const QList<AppCategory> categories = allAppCategories();
    QRandomGenerator rng(7);
    for (int i = 0; i < 3000; ++i) {
        const QString name = QStringLiteral("%1 %2 %3").arg(QLatin1String(words[i % 10])).arg(QLatin1String(words[(i / 10) % 10])).arg(i);
        const AppCategory c = categories.at(int(rng.bounded(int(categories.size()))));
        auto *a = new AppStoreData(QUuid::createUuid(), QStringLiteral("app_%1").arg(i), name, QStringLiteral("Maker %1").arg(i % 50),
                                   QStringLiteral("Connects %1 with your workflow").arg(name), QString(), std::nullopt,
                                   QStringLiteral("Free"), 4.5, c, i % 40 == 0, false, QDateTime::currentDateTimeUtc(),
                                   i % 97 == 0 ? 1 : 0, std::nullopt, false, false, false, false, std::nullopt);
        a->setParent(&model);
        model.all << a;
        if (c == AppCategory::Productivity)
            model.productivity << a;
        if (c == AppCategory::ArtificialIntelligence)
            model.ai << a;
        if (a->isInstalled())
            model.installed << a;
        if (model.featured.size() < 13 && a->featuredWeight() > 0)
            model.featured << a;
    }

    RemoteImageLoader images(RemoteImageLoader::defaultCacheDir());
    AppStoreView view(&model, StoreServices{nullptr, nullptr, nullptr, &images});
    view.resize(1440, 900);
    view.show();
    settle(200);

    // Keystrokes.
    view.openSearch();
    settle(150);
    QLineEdit *edit = view.searchField()->lineEdit();
    const QStringList queries = {"s", "sh", "she", "shee", "sheet", "sheets", "sheets ", "sheets m", "sheets ma", "sheets mai",
                                 "m", "ma", "mai", "mail", "c", "ca", "cal", "x", "xy", "1", "12", "123", "maker", "maker 4"};
    QList<double> keystrokeMs;
    for (int round = 0; round < 3; ++round) {
        for (const QString &q : queries) {
            app.takeLongestNs();
            QElapsedTimer t;
            t.start();
            edit->setText(q);
            Q_EMIT edit->textEdited(q);
            double longest = t.nsecsElapsed() / 1e6;
            settle(AppStoreSearchViewModel::debounceMs + 80);
            longest = std::max(longest, app.takeLongestNs() / 1e6);
            keystrokeMs << longest;
        }
    }
    std::printf("keystroke (3,000 apps): p50 %.2f ms, p95 %.2f ms, max %.2f ms over %lld keystrokes (budget p95 16 ms)\n",
                percentile(keystrokeMs, 0.5), percentile(keystrokeMs, 0.95), percentile(keystrokeMs, 1.0),
                static_cast<long long>(keystrokeMs.size()));

    // Tab switches.
    view.searchViewModel()->clearSearch();
    settle(400);
    QList<double> tabMs;
    double worst = 0;
    QString worstName;
    for (int round = 0; round < 2; ++round) {
        for (int from = 0; from < 5; ++from) {
            for (int to = 0; to < 5; ++to) {
                if (from == to)
                    continue;
                view.selectTab(from);
                settle(60);
                QElapsedTimer t;
                t.start();
                view.selectTab(to);
                QCoreApplication::processEvents();
                view.repaint();
                const double ms = t.nsecsElapsed() / 1e6;
                tabMs << ms;
                if (ms > worst) {
                    worst = ms;
                    worstName = AppStoreView::tabs().at(from) + QStringLiteral(" -> ") + AppStoreView::tabs().at(to);
                }
            }
        }
    }
    std::printf("tab switch (3,000 apps): p50 %.2f ms, max %.2f ms (%s) over %lld switches (budget 50 ms)\n",
                percentile(tabMs, 0.5), worst, qPrintable(worstName), static_cast<long long>(tabMs.size()));

    // Memory: logos for every app, then the whole search result list scrolled down and back.
    // Answers every GET with the logo, as the platform's image host would.
    StandinHttpServer logos;
    const StandinHttpServer::Reply logo{200, logoPng(), "image/png", {{"Cache-Control", "max-age=86400"}}, 0, false};
    int logosServed = 0;
    logos.setFallback([&](const StandinHttpServer::Request &) {
        ++logosServed;
        return logo;
    });
    if (!logos.start()) {
        std::printf("memory: the logo server does not start\n");
        return 1;
    }
    // Catalog logos may come from a loopback host only while the platform itself is one.
    qputenv("TAVO_PIPEDREAM_API_URL", QByteArray("http://127.0.0.1:") + QByteArray::number(logos.port()));
    for (int i = 0; i < model.all.size(); ++i)
        model.all.at(i)->setIconURL(QStringLiteral("http://127.0.0.1:%1/logo/%2.png").arg(logos.port()).arg(i));
    view.selectTab(0);
    view.openSearch();
    edit->setText(QStringLiteral("maker"));
    Q_EMIT edit->textEdited(QStringLiteral("maker"));
    settle(AppStoreSearchViewModel::debounceMs + 400);
    QScrollArea *scroll = nullptr;
    for (QWidget *w = view.currentGrid(); w && !scroll; w = w->parentWidget())
        scroll = qobject_cast<QScrollArea *>(w);
    if (!scroll || view.currentGrid()->count() != 3000) {
        std::printf("memory: the search results are not shown (%d apps)\n", view.currentGrid() ? view.currentGrid()->count() : 0);
        return 1;
    }
    settle(500);
    logos.clearRequests(); // the server's record of them is no part of the view's memory
    const double top = residentMb();
    double peak = top;
    QScrollBar *bar = scroll->verticalScrollBar();
    const int step = scroll->viewport()->height();
    const auto visit = [&](int y) {
        bar->setValue(y);
        settle(40);
        logos.clearRequests();
        peak = std::max(peak, residentMb());
    };
    for (int y = 0; y <= bar->maximum(); y += step)
        visit(y);
    visit(bar->maximum());
    for (int y = bar->maximum(); y >= 0; y -= step)
        visit(y);
    visit(0);
    settle(300);
    logos.clearRequests();
    const double end = residentMb();
    std::printf("memory (3,000 search results with logos, scrolled down and back): resident %.0f MB at the top, peak %.0f MB, "
                "%.0f MB at the end, growth %.0f MB (bar 100 MB); %d logos fetched\n",
                top, peak, end, peak - top, logosServed);
    return 0;
}
