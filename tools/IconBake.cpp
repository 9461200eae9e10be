// Renders the tool's SVG pictures into PNG files at the sizes the window uses, at build
// time. Loading an SVG icon parses and renders it at start-up (and the window icon at
// every size the window manager may want); a PNG is only decoded, which keeps the start
// of the tool short on a till.
//
//   kovantel_iconbake OUTDIR SIZES FILE.svg...
//
// SIZES is a comma-separated list ("24,32,48,64"); each FILE.svg gives OUTDIR/FILE-N.png
// for every size N.

#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s OUTDIR SIZES FILE.svg...\n", argv[0]);
        return 2;
    }
    // Nothing is shown; a build machine has no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString outDir = QString::fromLocal8Bit(argv[1]);
    QList<int> sizes;
    for (const QString& s : QString::fromLatin1(argv[2]).split(QLatin1Char(','))) {
        bool ok = false;
        sizes << s.toInt(&ok);
        if (!ok || sizes.back() <= 0) {
            std::fprintf(stderr, "not a size: %s\n", qPrintable(s));
            return 2;
        }
    }
    for (int i = 3; i < argc; ++i) {
        const QString file = QString::fromLocal8Bit(argv[i]);
        QSvgRenderer renderer(file);
        if (!renderer.isValid()) {
            std::fprintf(stderr, "not a picture: %s\n", qPrintable(file));
            return 1;
        }
        for (const int size : sizes) {
            // Drawn as the icon engine would draw it for a button of that size.
            QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            renderer.render(&painter);
            painter.end();
            const QString out =
                QStringLiteral("%1/%2-%3.png").arg(outDir, QFileInfo(file).completeBaseName()).arg(size);
            if (!image.save(out, "PNG")) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
                return 1;
            }
        }
    }
    return 0;
}
