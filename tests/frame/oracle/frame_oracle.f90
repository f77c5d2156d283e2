! Independent single-precision model of the frame routines; prints the bit patterns that
! tests/frame/frame_test.cpp expects. Rerun (gfortran, same machine as the C++ build):
!   gfortran -O0 -ffp-contract=off -J /tmp frame_oracle.f90 -o /tmp/frame_oracle && /tmp/frame_oracle
module frame_model
  implicit none
  real(4) :: rot(3,3), rotinv(3,3)
contains
  subroutine condec(v)
    real(4), intent(inout) :: v
    integer(4) :: n
    n = int(v)
    v = n + (v - n) / 0.6
  end subroutine

  subroutine matmpy(a, b, c)
    real(4), intent(in) :: a(3,3), b(3,3)
    real(4), intent(out) :: c(3,3)
    integer :: i, j, k
    do i = 1, 3
      do j = 1, 3
        c(i,j) = 0.0
        do k = 1, 3
          c(i,j) = c(i,j) + a(i,k) * b(k,j)
        end do
      end do
    end do
  end subroutine

  subroutine vecmpy(m, v, w)
    real(4), intent(in) :: m(3,3), v(3)
    real(4), intent(out) :: w(3)
    integer :: i, k
    do i = 1, 3
      w(i) = 0.0
      do k = 1, 3
        w(i) = w(i) + m(i,k) * v(k)
      end do
    end do
  end subroutine

  subroutine inieqr(p1, t1, p2, t2)
    real(4), intent(in) :: p1, t1, p2, t2
    real(4) :: c1, s1, cp, sp, c2, s2, d, z, y, r, ca, sa
    real(4) :: rz(3,3), ry(3,3), rx(3,3), tmp(3,3)
    c1 = cos(t1)
    s1 = sin(t1)
    cp = cos(p1)
    sp = sin(p1)
    c2 = cos(t2)
    s2 = sin(t2)
    rz = 0.0
    rz(1,1) = cp
    rz(1,2) = sp
    rz(2,1) = -sp
    rz(2,2) = cp
    rz(3,3) = 1.0
    ry = 0.0
    ry(1,1) = c1
    ry(1,3) = s1
    ry(2,2) = 1.0
    ry(3,1) = -s1
    ry(3,3) = c1
    d = p2 - p1
    z = c1 * s2 - s1 * c2 * cos(d)
    y = c2 * sin(d)
    r = sqrt(z**2 + y**2)
    ca = z / r
    sa = y / r
    rx = 0.0
    rx(1,1) = 1.0
    rx(2,2) = sa
    rx(2,3) = ca
    rx(3,2) = -ca
    rx(3,3) = sa
    call matmpy(rx, ry, tmp)
    call matmpy(tmp, rz, rot)
    rz = 0.0
    rz(1,1) = cp
    rz(1,2) = -sp
    rz(2,1) = sp
    rz(2,2) = cp
    rz(3,3) = 1.0
    ry = 0.0
    ry(1,1) = c1
    ry(1,3) = -s1
    ry(2,2) = 1.0
    ry(3,1) = s1
    ry(3,3) = c1
    rx = 0.0
    rx(1,1) = 1.0
    rx(2,2) = sa
    rx(2,3) = -ca
    rx(3,2) = ca
    rx(3,3) = sa
    call matmpy(rz, ry, tmp)
    call matmpy(tmp, rx, rotinv)
  end subroutine

  subroutine toeqr(p, t, x, y)
    real(4), intent(in) :: p, t
    real(4), intent(out) :: x, y
    real(4) :: u(3), w(3), c, a, b
    u(1) = cos(p) * cos(t)
    u(2) = sin(p) * cos(t)
    u(3) = sin(t)
    call vecmpy(rot, u, w)
    y = asin(w(3))
    c = cos(y)
    a = w(1) / c
    b = w(2) / c
    if (a > 1.0) a = 1.0
    x = acos(a)
    if (b < 0.0) x = -x
  end subroutine

  ! The grid tables reduced to the one entry each that is used.
  subroutine backw(sx, cx, sy, cy, lon, lat)
    real(4), intent(in) :: sx, cx, sy, cy
    real(4), intent(out) :: lon, lat
    real(4) :: v(3), w(3), c, a, b
    v(1) = cx * cy
    v(2) = sx * cy
    v(3) = sy
    call vecmpy(rotinv, v, w)
    if (abs(w(3)) >= 1.0) then
      if (w(3) >= 1.0) then
        lat = 90.0
      else
        lat = -90.0
      end if
      lon = 0.0
      return
    end if
    lat = asin(w(3))
    c = cos(lat)
    a = w(1) / c
    b = w(2) / c
    lon = acos(a)
    if (b < 0.0) lon = -lon
    lat = lat / 0.0174533
    lon = lon / 0.0174533
  end subroutine
end module

program frame_oracle
  use frame_model
  implicit none
  real(4) :: dfac, v(4)
  integer :: k

  v = [45.30, -12.30, 10.0, -0.30]
  do k = 1, 4
    call condec(v(k))
  end do
  write (*, '(a, 4(1x, z8.8))') 'condec', (transfer(v(k), 0), k = 1, 4)

  dfac = 3.1415927 / 180.0
  call one_case('west coast', dfac, -118.0, 34.0, -122.0, 37.5, -117.0, 33.0)
  call one_case('across 180', dfac, 179.5, -41.0, -178.0, -38.25, -179.9, -40.0)
contains
  subroutine one_case(name, dfac, lon1, lat1, lon2, lat2, lon3, lat3)
    character(*), intent(in) :: name
    real(4), intent(in) :: dfac, lon1, lat1, lon2, lat2, lon3, lat3
    real(4) :: x, y, gx, gy, lon, lat
    integer :: i, j
    write (*, '(a)') name
    call inieqr(lon1 * dfac, lat1 * dfac, lon2 * dfac, lat2 * dfac)
    write (*, '(a, 9(1x, z8.8))') ' rot   ', ((transfer(rot(i,j), 0), i = 1, 3), j = 1, 3)
    write (*, '(a, 9(1x, z8.8))') ' rotinv', ((transfer(rotinv(i,j), 0), i = 1, 3), j = 1, 3)
    call toeqr(lon1 * dfac, lat1 * dfac, x, y)
    write (*, '(a, 2(1x, z8.8))') ' toeqr p1', transfer(x, 0), transfer(y, 0)
    call toeqr(lon2 * dfac, lat2 * dfac, x, y)
    write (*, '(a, 2(1x, z8.8))') ' toeqr p2', transfer(x, 0), transfer(y, 0)
    call toeqr(lon3 * dfac, lat3 * dfac, x, y)
    write (*, '(a, 2(1x, z8.8))') ' toeqr p3', transfer(x, 0), transfer(y, 0)
    ! A site 50 km along and 20 km south of the new equator.
    gx = 50.0 / 6378.0
    gy = -20.0 / 6378.0
    call backw(sin(gx), cos(gx), sin(gy), cos(gy), lon, lat)
    write (*, '(a, 6(1x, z8.8))') ' backw sx cx sy cy lon lat', transfer(sin(gx), 0), &
        transfer(cos(gx), 0), transfer(sin(gy), 0), transfer(cos(gy), 0), &
        transfer(lon, 0), transfer(lat, 0)
  end subroutine
end program
