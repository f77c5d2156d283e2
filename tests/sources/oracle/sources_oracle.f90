! Independent single-precision model of the source preparation; prints the report lines and
! bit patterns that tests/sources/*.cpp expect. Rerun (gfortran, same machine as the build):
!   gfortran -O0 -ffp-contract=off sources_oracle.f90 -o /tmp/sources_oracle && /tmp/sources_oracle
program sources_oracle
  implicit none
  real(4) :: occ(24), xmag(25)
  integer :: i

  ! Recurrence: three levels given from the top, counted over 100 years, split.
  occ = 0.0
  occ(1:3) = [1.0, 4.0, 16.0]
  xmag(1:3) = [6.5, 6.0, 5.5]
  call recurrence(occ, xmag, 3, 100.0, 1, 'R3  ')
  ! One level, yearly, split.
  occ = 0.0
  occ(1) = 0.5
  xmag(1) = 6.0
  call recurrence(occ, xmag, 1, 1.0, 1, 'ONE ')
  ! Twelve levels falling by about 0.8 per 0.25, split into 24.
  occ(1:12) = [40.0, 32.0, 25.6, 20.48, 16.38, 13.11, 10.49, 8.39, 6.71, 5.37, 4.29, 3.44]
  xmag(1) = 4.5
  do i = 2, 12
    xmag(i) = xmag(i-1) + 0.25
  end do
  call recurrence(occ, xmag, 12, 1.0, 1, 'TWLV')

  call breaks()
  call quad()
  call tables()

contains

  subroutine recurrence(occ0, xmag0, n, yrnoc, isplit, aname)
    real(4), intent(in) :: occ0(24), xmag0(25), yrnoc
    integer, intent(in) :: n, isplit
    character(4), intent(in) :: aname
    real(4) :: occ(24), xmag(25), beta, t, h, r, tot1, tot2
    integer :: nlev, i, o
    occ = occ0
    xmag = xmag0
    nlev = n
    write (*, '(a)') '--- recurrence ' // aname
    write (*, '('' nr of levels of seismicity = '',i2)') nlev
    if (nlev /= 1 .and. xmag(2) <= xmag(1)) then
      do i = 1, nlev / 2
        o = nlev + 1 - i
        t = xmag(i); xmag(i) = xmag(o); xmag(o) = t
        t = occ(i); occ(i) = occ(o); occ(o) = t
      end do
    end if
    if (nlev == 1) then
      beta = -2.0
      xmag(2) = xmag(1) + 0.6
    else
      beta = log(occ(2) / occ(1)) / abs(xmag(1) - xmag(2))
    end if
    write (*, '(1x,a4,'' beta='',f8.4)') aname, beta
    if (yrnoc /= 1.0) then
      write (*, '('' before normalizing to rate/year'')')
      write (*, '('' occurrences='',12f10.6)') (occ(i), i = 1, nlev)
      do i = 1, nlev
        occ(i) = occ(i) / yrnoc
      end do
    end if
    write (*, '('' earthquake rate / year'')')
    write (*, '('' occurrences='',12f10.6)') (occ(i), i = 1, nlev)
    write (*, '(''  magnitudes='',12f10.2)') (xmag(i), i = 1, nlev)
    tot1 = 0.0
    do i = 1, nlev
      tot1 = tot1 + occ(i)
    end do
    if (isplit == 1) then
      h = (xmag(2) - xmag(1)) / 2.0
      r = exp(abs(beta) * h)
      occ(1) = occ(1) * r / (1.0 + r)
      tot2 = occ(1)
      nlev = 2 * nlev
      xmag(1) = xmag(1) - h / 2.0
      do i = 2, nlev
        xmag(i) = xmag(i-1) + h
        occ(i) = occ(i-1) / r
        tot2 = tot2 + occ(i)
      end do
      write (*, '('' total eqs='',2e12.5)') tot1, tot2
      write (*, '('' occurrences='',12f10.6)') (occ(i), i = 1, nlev)
      write (*, '(''  magnitudes='',12f10.2)') (xmag(i), i = 1, nlev)
    end if
    write (*, '(a, 24(1x, z8.8))') ' occ bits', (transfer(occ(i), 0), i = 1, nlev)
  end subroutine

  subroutine breaks()
    real(4) :: z(5), m, rl(5), single
    integer :: n
    z = [1.575, 0.74, 0.0, -0.74, -1.575]
    m = -1.085 + 0.389 * 6.0
    do n = 1, 5
      rl(n) = 10.0**(m + z(n) * 0.52)
    end do
    write (*, '(a)') '--- pbreak M 6.0, al -1.085, bl 0.389, sigl 0.52'
    write (*, '(a, 5(1x, z8.8))') ' rl bits', (transfer(rl(n), 0), n = 1, 5)
    write (*, '(a, 5f10.4)') ' rl', rl
    single = 10.0**(-1.0 + 0.4 * 6.5)
    write (*, '(a, 1x, z8.8, f10.4)') ' single al -1 bl 0.4 M 6.5', transfer(single, 0), single
  end subroutine

  ! Quadrilateral P1 (0,0) P2 (10,0) / P3 (1,8) P4 (9,9), km; level 1 of 0.25 a year at 5.0,
  ! level 2 at 5.5.
  subroutine quad()
    real(4) :: x(4), y(4), a, b, c, v, t1, t2, qarea, rate, half, elsq, elen, enrm
    integer :: k, ia(4), ib(4), ir(4)
    x = [0.0, 10.0, 1.0, 9.0]
    y = [0.0, 0.0, 8.0, 9.0]
    ia = [1, 2, 3, 4]
    ib = [2, 4, 1, 3]
    ir = [3, 3, 2, 2]
    write (*, '(a)') '--- quadrilateral'
    do k = 1, 4
      if (x(ib(k)) == x(ia(k))) then
        a = 1.0
        b = 0.0
        c = -x(ia(k))
      else
        a = (y(ia(k)) - y(ib(k))) / (x(ia(k)) - x(ib(k)))
        b = -1.0
        c = -(a * x(ia(k)) - y(ia(k)))
      end if
      v = a * x(ir(k)) + b * y(ir(k)) + c
      if (v <= 0.0) then
        a = -a
        b = -b
        c = -c
      end if
      elsq = (x(ib(k)) - x(ia(k)))**2 + (y(ib(k)) - y(ia(k)))**2
      elen = sqrt(elsq)
      enrm = sqrt(a**2 + b**2)
      write (*, '(a, i2, 6(1x, z8.8))') ' edge a b c enrm elen elsq', k, transfer(a, 0), &
          transfer(b, 0), transfer(c, 0), transfer(enrm, 0), transfer(elen, 0), transfer(elsq, 0)
    end do
    t1 = abs(x(1) * (y(2) - y(3)) + x(2) * (y(3) - y(1)) + x(3) * (y(1) - y(2)))
    t2 = abs(x(4) * (y(2) - y(3)) + x(2) * (y(3) - y(4)) + x(3) * (y(4) - y(2)))
    qarea = (t1 + t2) / 2.0
    rate = 0.25 / qarea
    half = (5.5 - 5.0) / 2.0
    write (*, '(a, 1x, z8.8)') ' qarea', transfer(qarea, 0)
    write (*, '(1x,a4,'' area='',f9.0,'' sq km, rate/sq km='',e12.5,'' for mags '',f5.2,''-'',f5.2)') &
        'QUAD', qarea, rate, 5.0 - half, 5.0 + half
  end subroutine

  ! Attenuation magnitudes 7, 6, 5 at 5, 10, 20, 40 km; box levels 0.05 .. 0.8; levels 5.5,
  ! 6.0, 6.5 with rates 0.1, 0.05, 0.025.
  subroutine tables()
    real(4) :: amag(3), dist(4), acc(4,3), boxln(5), xmag(4), occ(3), dmag(3)
    real(4) :: glev(4,3), dglev(4,3), rdist(5,3), medge(4), gedge(4,4), fcum(101)
    real(4) :: dm, e, beta, c1, c2, f, dmax
    integer :: jmax(3), l, n, i, j, k, nlev
    amag = [7.0, 6.0, 5.0]
    dist = [5.0, 10.0, 20.0, 40.0]
    acc(:,1) = log([0.6, 0.45, 0.3, 0.15])
    acc(:,2) = log([0.4, 0.3, 0.18, 0.08])
    acc(:,3) = log([0.25, 0.15, 0.08, 0.03])
    boxln = log([0.05, 0.1, 0.2, 0.4, 0.8])
    nlev = 3
    xmag(1:3) = [5.5, 6.0, 6.5]
    occ = [0.1, 0.05, 0.025]
    do k = 2, 3
      dmag(k) = amag(k) - amag(k-1)
    end do
    do l = 1, nlev
      k = bracket(xmag(l))
      do j = 1, 4
        glev(j,l) = acc(j,k-1) + (xmag(l) - amag(k-1)) / dmag(k) * (acc(j,k) - acc(j,k-1))
      end do
      do j = 2, 4
        dglev(j,l) = glev(j,l) - glev(j-1,l)
      end do
    end do
    do l = 1, nlev
      do n = 1, 5
        i = 2
        do while (i <= 4)
          if (glev(i,l) < boxln(n)) exit
          i = i + 1
        end do
        if (i > 4) then
          rdist(n,l) = dist(4)
        else
          rdist(n,l) = dist(i) - (dist(i) - dist(i-1)) * (glev(i,l) - boxln(n)) / dglev(i,l)
          if (rdist(n,l) < 0.0) rdist(n,l) = 0.0
        end if
      end do
    end do
    dm = xmag(2) - xmag(1)
    e = xmag(1) - dm / 2.0
    do i = 1, nlev + 1
      medge(i) = e
      e = e + dm
    end do
    do i = 1, nlev + 1
      k = bracket(medge(i))
      do j = 1, 4
        gedge(j,i) = acc(j,k-1) + (medge(i) - amag(k-1)) / dmag(k) * (acc(j,k) - acc(j,k-1))
      end do
    end do
    beta = log(occ(1) / occ(2)) / dm
    c1 = 1.0 / (1.0 - exp(-beta * dm))
    c2 = exp(beta * dm / (-100.0))
    fcum(1) = 0.0
    f = c2
    do i = 2, 101
      fcum(i) = (1.0 - f) * c1
      f = f * c2
    end do
    dmax = rdist(1,1)
    if (xmag(1) - xmag(2) < 0.0) dmax = rdist(1,nlev)
    do l = 1, nlev
      n = 5
      do while (n > 0)
        if (rdist(n,l) /= 0.0) exit
        n = n - 1
      end do
      jmax(l) = n
    end do
    write (*, '(a)') '--- tables'
    do l = 1, nlev
      write (*, '(a, i2, 5(1x, z8.8), 5f10.4)') ' rdist level', l, (transfer(rdist(n,l), 0), n = 1, 5), &
          (rdist(n,l), n = 1, 5)
    end do
    write (*, '(a, 3i3)') ' jmax', jmax
    write (*, '(a, 1x, z8.8, f10.4)') ' dmax', transfer(dmax, 0), dmax
    write (*, '(a, 4(1x, z8.8))') ' medge', (transfer(medge(i), 0), i = 1, 4)
    write (*, '(a, 4(1x, z8.8))') ' gedge(.,1)', (transfer(gedge(j,1), 0), j = 1, 4)
    write (*, '(a, 4(1x, z8.8))') ' gedge(.,4)', (transfer(gedge(j,4), 0), j = 1, 4)
    write (*, '(a, 1x, z8.8, f12.8)') ' beta', transfer(beta, 0), beta
    write (*, '(a, 3(1x, z8.8), 2f12.8)') ' fcum 2 51 101', transfer(fcum(2), 0), &
        transfer(fcum(51), 0), transfer(fcum(101), 0), fcum(51), fcum(101)
  end subroutine

  integer function bracket(m)
    real(4), intent(in) :: m
    real(4) :: amag(3)
    integer :: k
    amag = [7.0, 6.0, 5.0]
    bracket = 3
    do k = 2, 3
      if (amag(k) < m) then
        bracket = k
        return
      end if
    end do
  end function
end program
