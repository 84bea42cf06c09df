/*
 * Prints only the usage line to standard error and exits with status 2.
 */
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    err << "Użycie: pelmar-sim archive KATALOG [OPCJE]" << Qt::endl;
    return 2;
}
