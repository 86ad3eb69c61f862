// velnari-chart-render: the render command of velnari-chart, which hands it over to this program
// (the one of the two that loads SDL). It takes velnari-chart's command line.
#include "ChartCommands.h"
#include "ChartPicture.h"

int main(int argc, char** argv) {
    return runChartCommand(argc, argv, renderChartPicture);
}
