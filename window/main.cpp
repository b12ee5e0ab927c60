// murmelnoise: the desktop program.
#include <QApplication>
#include <QFont>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "engine/shell/app_version.h"
#include "gui/shell/app_main.h"

int main(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "--version" || std::string(argv[1]) == "-V")) {
        std::printf("%s\n", AppVersion_VersionLine("murmelnoise").c_str());
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    // Without a display Qt would abort with a long message; say it in one line instead.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "murmelnoise: no display (DISPLAY and WAYLAND_DISPLAY are unset); "
                             "start it in a desktop session or under xvfb-run\n");
        return 1;
    }
    int code = 1;
    {
        QApplication app(argc, argv);
        QApplication::setApplicationName("murmelnoise");
        // Dialog texts may be Japanese: prefer the desktop font, then a Japanese-capable one.
        QFont font = QApplication::font();
        font.setFamilies({font.family(), "IPAPGothic", "IPAGothic", "Noto Sans CJK JP"});
        QApplication::setFont(font);

        AppStartOptions options;
        options.executable_folder = QCoreApplication::applicationDirPath().toStdString();
        if (argc > 1) options.command_line = argv[1];
        code = App_Run(options);
    }
    // The sound device may still be closing on its own thread (Quit does not wait for it to
    // drain): the process ends here, without the static destructors that thread could still
    // need; the system closes the device. Every file was written and synced before.
    std::fflush(nullptr);
    _exit(code);
}
