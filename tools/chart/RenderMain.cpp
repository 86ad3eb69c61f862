// velnari-chart-render: the render command of velnari-chart, which hands it over to this program
// (the one of the two that loads SDL). It takes velnari-chart's command line.
#include "ChartCommands.h"
#include "ChartPicture.h"
#include "sdl/Window.h"

int main(int argc, char** argv) {
    const int status = runChartCommand(argc, argv, renderChartPicture);
    // The picture's window has closed: SDL's video ends too, with the GL driver's threads.
    sdl::Window::closeVideo();
    return status;
}
