// Writes the program's icon at one of the smaller sizes of the icon theme, so that menus and
// panels get a picture drawn for their size rather than one squeezed at every paint.
#include <QImage>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: pelmora-scale-icon SOURCE.png SIZE TARGET.png\n", stderr);
        return 2;
    }
    const QImage source(QString::fromLocal8Bit(argv[1]));
    const int size = std::atoi(argv[2]);
    if (source.isNull() || size <= 0 || size > source.width() || size > source.height()) {
        std::fprintf(stderr, "pelmora-scale-icon: cannot make %s at %s px\n", argv[1], argv[2]);
        return 1;
    }
    const QImage scaled =
        source.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!scaled.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::fprintf(stderr, "pelmora-scale-icon: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
