// Placed first on the include path of every target but the terminal
// backend: ncurses belongs to platform/console/tty alone.
#error "ncurses is for platform/console/tty only"
