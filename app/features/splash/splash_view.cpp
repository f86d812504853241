#include "splash_view.h"

#include "splash_screen.h"

SplashView::SplashView(QWidget* parent) : QWidget(parent) {}

void SplashView::setEntrance(double) {}

void SplashView::show(const AdminSplashScreenState&) {}
