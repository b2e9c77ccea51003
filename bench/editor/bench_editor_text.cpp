// Fitting a text box to long texts: one unbroken run of letters (no place to
// break but anywhere), the same length of ordinary words, and many short
// lines. Prints the time per fit and the time per thousand characters, which
// stays flat when the fitting is linear in the text's length.

#include "editor/model/TextBoxFitter.h"

#include <QGuiApplication>

#include <chrono>
#include <cstdio>

namespace {

QString unbrokenRun(qsizetype n) {
    return QString(n, QLatin1Char('x'));
}

QString words(qsizetype n) {
    QString s;
    s.reserve(n + 8);
    while (s.size() < n) s += QStringLiteral("lorem ipsum dolor ");
    s.truncate(n);
    return s;
}

QString shortLines(qsizetype n) {
    QString s;
    s.reserve(n + 16);
    while (s.size() < n) s += QStringLiteral("a short line\n");
    s.truncate(n);
    return s;
}

double fitMs(const QString &text) {
    Annotation a = Annotation::make(AnnotationKind::text, {20, 20}, {20, 20}, ToolStyle{});
    a.text = text;
    const auto t0 = std::chrono::steady_clock::now();
    TextBoxFitter::fitTextGeometry(a, 1920);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Sizes past 160k only where the caller asks (the old quadratic fitting
    // needs minutes for them): bench_editor_text 1000000 5000000
    QList<qsizetype> sizes = {10000, 40000, 160000};
    for (int i = 1; i < argc; ++i) sizes << QByteArray(argv[i]).toLongLong();

    fitMs(QStringLiteral("warm-up"));
    std::printf("text box fitting, system font 30pt bold, box up to 720pt wide\n");
    std::printf("%10s %14s %12s %14s %12s %14s %12s\n", "chars", "run ms", "run ms/1k", "words ms", "words ms/1k",
                "lines ms", "lines ms/1k");
    for (qsizetype n : sizes) {
        const double run = fitMs(unbrokenRun(n));
        const double w = fitMs(words(n));
        const double lines = fitMs(shortLines(n));
        const double k = n / 1000.0;
        std::printf("%10lld %14.1f %12.3f %14.1f %12.3f %14.1f %12.3f\n", static_cast<long long>(n), run, run / k, w,
                    w / k, lines, lines / k);
    }
    return 0;
}
