// Frame time of the nebula background at 1920 x 1080, rendered offscreen: 120 frames, one
// sixtieth of a second apart; prints the median and the worst frame.
#include "theme/NebulaBackgroundView.h"
#include "Platform/ProcessServices.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char *argv[])
{
    // No composition root here: process-wide services are made on first use.
    ProcessServices::useDefaults();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    NebulaBackgroundView nebula;
    nebula.resize(1920, 1080);
    QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    const double t0 = 800000000.0;

    // The first frame also renders the cached blurred circles; report it apart.
    QElapsedTimer first;
    first.start();
    {
        QPainter p(&target);
        nebula.renderFrame(p, QRectF(0, 0, 1920, 1080), t0);
    }
    const double firstMs = first.nsecsElapsed() / 1e6;

    std::vector<double> ms;
    for (int i = 0; i < 120; ++i) {
        QElapsedTimer timer;
        timer.start();
        target.fill(Qt::black);
        QPainter p(&target);
        nebula.renderFrame(p, QRectF(0, 0, 1920, 1080), t0 + i / 60.0);
        p.end();
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("nebula 1920x1080, 120 frames: median %.2f ms, worst %.2f ms (first frame with caches %.2f ms); budget 16 ms\n",
                ms[ms.size() / 2], ms.back(), firstMs);
    return 0;
}
